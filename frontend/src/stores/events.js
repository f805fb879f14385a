// The application store `events`: every record list the page holds, the values
// derived from them, the search and editor state, the theme flag, the current
// organisation and operator, and one wrapper per native command.
//
// Lists hold many thousands of records, so each is a shallow reference that a
// load replaces whole; nothing edits a list in place, and the id maps and the
// expiry lists are built once per replacement.
import { defineStore } from 'pinia'
import { computed, onScopeDispose, reactive, ref, shallowRef } from 'vue'
import { invoke } from '../bridge.js'
import { AffinityScorer } from '../lib/affinity.js'
import { computeTextSimilarity, extractKeywordsFromType } from '../lib/similarity.js'
import * as suggestions from '../lib/suggestions.js'
import * as selfCheck from '../lib/selfCheck.js'
import { queryEntityGraph as queryGraph } from '../lib/graphQuery.js'
import { parseOcrTextEnhanced } from '../lib/ocrFields.js'
import { ocrImage } from '../lib/ocr.js'
import { localDateText } from '../lib/dates.js'
import { groupAssetsByExpiry } from '../lib/expiry.js'
import { watchLocalDate } from '../lib/localDateClock.js'

export const OPERATOR_STORAGE_KEY = 'orvane_current_operator'
const DEFAULT_OPERATOR = 'System'
const ALL_HISTORY_LIMIT = 300

function readStoredOperator() {
  try {
    const stored = globalThis.localStorage?.getItem(OPERATOR_STORAGE_KEY)
    return stored ? stored : DEFAULT_OPERATOR
  } catch {
    return DEFAULT_OPERATOR
  }
}

function isBlank(text) {
  return typeof text !== 'string' || text.trim() === ''
}

// The arguments object without the keys whose value is absent (undefined or
// null): the native side reads a missing optional key as "not given".
function presentOnly(args) {
  const out = {}
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined && value !== null) out[key] = value
  }
  return out
}

// Map from record id to record, for every record whose id is present and not zero.
function idMap(records) {
  const map = Object.create(null)
  for (const record of records) {
    if (record && record.id) map[record.id] = record
  }
  return map
}

// The lists the start-up load fills, in its order.
const STARTUP_LISTS = [
  'companies', 'persons', 'events', 'todayEvents', 'assets', 'attachments', 'relationships', 'customTypes',
  'entityRelationships',
]

export const useEventsStore = defineStore('events', () => {
  // ---- record lists ---------------------------------------------------------
  const companies = shallowRef([])
  const projects = shallowRef([])
  const persons = shallowRef([])
  const events = shallowRef([])
  const todayEvents = shallowRef([])
  const assets = shallowRef([])
  const attachments = shallowRef([])
  const relationships = shallowRef([])
  const reminders = shallowRef([])
  const customTypes = shallowRef([])
  const entityRelationships = shallowRef([])

  // The state of each list's load: 'loading' until its first reply (and again
  // while a restore waits for the restored file's lists), 'loaded' while it
  // holds what the native core last gave it, 'failed' when its last load
  // failed or the start-up load stopped before reaching it. A failed list is
  // not loaded: its views show the failure rather than an empty list, and an
  // export that needs it writes nothing. A later successful load makes it
  // 'loaded'. `allHistory` is loaded by the history view when it opens;
  // `objectHistory` by an editor for its record, 'loading' again while it
  // waits for another record's rows.
  const listStatus = reactive(
    Object.fromEntries([...STARTUP_LISTS, 'allHistory', 'objectHistory'].map((name) => [name, 'loading']))
  )
  const loaded = computed(() => statusFlags('loaded'))
  const loadFailed = computed(() => statusFlags('failed'))
  function statusFlags(wanted) {
    return Object.fromEntries(Object.entries(listStatus).map(([name, status]) => [name, status === wanted]))
  }
  function setStatus(names, status) {
    for (const name of names) listStatus[name] = status
  }

  // Runs `read` (which replaces the list `name`) and records how it ended; a
  // failure still rejects.
  async function loadList(name, read) {
    try {
      await read()
    } catch (err) {
      listStatus[name] = 'failed'
      throw err
    }
    listStatus[name] = 'loaded'
  }

  // After a write the native core has confirmed: reloads the lists it changed,
  // one after another. The write is done whatever a reload does: a reload
  // that fails leaves its list failed, which the views show as not loaded,
  // and is only logged, so the caller reports the write as done and never
  // sends it a second time.
  async function reloadAfterWrite(...reloads) {
    for (const reload of reloads) {
      try {
        await reload()
      } catch (err) {
        console.error('已保存，重新加载列表失败:', err)
      }
    }
  }

  // ---- search, editors, theme, operator --------------------------------------
  const searchQuery = ref('')
  const searchLoading = ref(false)
  const filteredEvents = shallowRef([])
  const filteredAssets = shallowRef([])
  const showEventModal = ref(false)
  const showAssetModal = ref(false)
  const showPersonModal = ref(false)
  const editingEvent = ref(null)
  const editingAsset = ref(null)
  const isDarkMode = ref(false)
  const currentOperator = ref(readStoredOperator())

  // ---- derived values -------------------------------------------------------
  const personMap = computed(() => idMap(persons.value))
  const assetMap = computed(() => idMap(assets.value))
  const eventMap = computed(() => idMap(events.value))

  // Today's local calendar date ("YYYY-MM-DD"); re-read at local midnight and
  // when the window wakes, so the expiry lists follow a date change while the
  // page stays open.
  // Today's events are the native side's list for its date, so a new date
  // also reloads them.
  const today = ref(localDateText())
  function refreshToday() {
    const text = localDateText()
    if (text === today.value) return
    today.value = text
    loadTodayEvents().catch((err) => console.error('加载今日事件失败:', err))
  }
  if (typeof window !== 'undefined') onScopeDispose(watchLocalDate(refreshToday))

  // The assets by calendar day count of their `valid_until` against `today`;
  // worked out again when `assets` is replaced or the date changes.
  const expiryBuckets = computed(() => groupAssetsByExpiry(assets.value, today.value))
  const todaysExpiringAssets = computed(() => expiryBuckets.value.today)
  const expiringIn7Days = computed(() => expiryBuckets.value.within7)
  const expiringIn30Days = computed(() => expiryBuckets.value.within30)
  const expiredAssets = computed(() => expiryBuckets.value.expired)

  const currentCompanyId = ref(null)
  const objectHistory = shallowRef([])
  const allHistory = shallowRef([])

  // Type affinities worked out by the relation functions (key: event type,
  // "||", asset type); emptied after each successful load of the custom types.
  let affinityCache = new Map()

  // Each search of a list gets a number; a reply is applied only while its
  // search is the newest one of that list and its text is still the search
  // text, so a late reply for an older text never overwrites the results of a
  // newer one, nor lands after the search was left. A reset by `filterEvents`
  // / `filterAssets` supersedes the searches in flight. `heldFor` is the text
  // whose search reply (or failure) the filtered list holds, or null while it
  // holds the (organisation-filtered) record list.
  const searches = {
    events: { command: 'search_events', filtered: filteredEvents, records: events, seq: 0, heldFor: null },
    assets: { command: 'search_assets', filtered: filteredAssets, records: assets, seq: 0, heldFor: null },
  }
  // Per kind, the text whose search failed while the filtered list stands for
  // that failure (emptied), else null.
  const searchFailedFor = reactive({ events: null, assets: null })
  // Whether the search for the text in the box failed, per kind: the filtered
  // list is then empty and the views say that the search failed, never show
  // the record list as its hits. A later reply or reset ends it.
  const searchFailed = computed(() => ({
    events: searchFailedFor.events !== null && searchFailedFor.events === searchQuery.value,
    assets: searchFailedFor.assets !== null && searchFailedFor.assets === searchQuery.value,
  }))

  // ---- revokes and archives ---------------------------------------------------
  // A revoke or archive belongs to its record, not to the button that sent it.
  // Per kind, the ids whose removal this page has sent: 'pending' until the
  // command replies, then 'done' (until a restore brings another file, or a
  // save makes the record active again). Every view that draws the record
  // reads it here; the removal is sent once; and no save writes back the
  // state the record had before it.
  const REMOVED_STATUS = { event: '已撤销', asset: '已失效' }
  const REMOVAL_REFUSED = {
    event: { pending: '该事件正在撤销，修改未保存', done: '该事件已撤销，修改未保存' },
    asset: { pending: '该资产正在归档，修改未保存', done: '该资产已归档，修改未保存' },
  }
  const removals = reactive({ event: new Map(), asset: new Map() })
  // The command of each pending removal, for a second call to wait on.
  const removalSends = { event: new Map(), asset: new Map() }
  // Bumped by a restore: a removal sent before it names a record of the old file.
  let removalFile = 0

  // 'pending', 'done' or null: where the revoke (event) or archive (asset) of
  // the record `id` stands.
  function removalOf(kind, id) {
    return removals[kind].get(id) ?? null
  }

  // Sends the removal of `id` by `send()` unless it was sent already: a call
  // while it waits gets the pending command, one after it resolves at once. A
  // removal that failed is forgotten, so it can be tried again. Once done, the
  // record leaves the held search hits at once, whatever the reload does.
  function removeOnce(kind, id, send) {
    if (removals[kind].get(id) === 'done') return Promise.resolve()
    const pending = removalSends[kind].get(id)
    if (pending) return pending
    const file = removalFile
    const command = (async () => {
      try {
        await send()
      } catch (err) {
        if (file === removalFile) removals[kind].delete(id)
        throw err
      } finally {
        if (file === removalFile) removalSends[kind].delete(id)
      }
      if (file !== removalFile) return
      removals[kind].set(id, 'done')
      const hits = kind === 'event' ? filteredEvents : filteredAssets
      hits.value = hits.value.filter((record) => record.id !== id)
    })()
    removals[kind].set(id, 'pending')
    removalSends[kind].set(id, command)
    return command
  }

  // Refuses a save of `record` that would write back its state from before
  // its removal: any save while the removal waits, and after it one from an
  // editor opened on the record as it was before, which `openedStatus` (the
  // status the editor was opened on; none given counts as before) tells. An
  // editor opened on the removed record saves whatever it holds, another
  // status too.
  function refuseOverRemoval(kind, record, openedStatus) {
    const state = removalOf(kind, record?.id)
    if (state === null || (state === 'done' && openedStatus === REMOVED_STATUS[kind])) return
    throw new Error(REMOVAL_REFUSED[kind][state])
  }

  // Sends the save of `record` by `send()` unless `refuseOverRemoval` refuses
  // it. Once a save has given a removed record another status, the record is
  // active again and its removal is forgotten: a later one is sent anew.
  async function saveOverRemoval(kind, record, openedStatus, send) {
    refuseOverRemoval(kind, record, openedStatus)
    const file = removalFile
    await send()
    if (file !== removalFile || record.status === REMOVED_STATUS[kind]) return
    if (removals[kind].get(record.id) === 'done') removals[kind].delete(record.id)
  }

  function forgetRemovals() {
    removalFile += 1
    for (const kind of Object.keys(removals)) {
      removals[kind].clear()
      removalSends[kind].clear()
    }
  }

  // ---- operator -------------------------------------------------------------
  function setOperator(text) {
    currentOperator.value = text
    try {
      globalThis.localStorage?.setItem(OPERATOR_STORAGE_KEY, text)
    } catch {
      // storage unavailable: the operator still holds for this run
    }
  }

  // Names the organisation's owner as the operator, only while the operator is
  // still the default: once it names someone it changes only by the set-up and
  // the recovery of an organisation. The organisation is the current one, else
  // the first of the list.
  function pickOwnerOperator() {
    if (currentOperator.value !== '' && currentOperator.value !== DEFAULT_OPERATOR) return
    const list = companies.value
    const wanted = currentCompanyId.value
    const company = list.find((c) => wanted !== null && c.id === wanted) ?? list[0]
    if (!company || !company.owner_id) return
    const owner = personMap.value[company.owner_id]
    if (!owner) return
    setOperator(`${owner.name}(Owner)`)
  }

  // ---- local operations -----------------------------------------------------
  function setSearchLoading(flag) {
    searchLoading.value = flag
  }

  function ofCurrentCompany(records) {
    const id = currentCompanyId.value
    return id !== null ? records.filter((r) => r.company_id === id) : records.slice()
  }

  // The held search reply with each record replaced by its copy in the freshly
  // loaded list, and the records the list no longer has (revoked, archived)
  // left out: the reply keeps its hits and order, and shows edits made since.
  function freshenReply(reply, records) {
    const byId = idMap(records)
    const out = []
    for (const record of reply) {
      const fresh = record && byId[record.id]
      if (fresh) out.push(fresh)
    }
    return out
  }

  // Refills the filtered list of `kind` with the record list (of the current
  // organisation), superseding its searches in flight.
  function resetSearch(kind) {
    const search = searches[kind]
    search.seq += 1
    search.heldFor = null
    searchFailedFor[kind] = null
    search.filtered.value = ofCurrentCompany(search.records.value)
  }

  function filterEvents() {
    resetSearch('events')
  }

  function filterAssets() {
    resetSearch('assets')
  }

  // After a reload of the records of `kind`: a search reply (or failure) for
  // the text still in the search box outranks the reload and stays
  // (freshened); otherwise the list is refilled as `filterEvents` does,
  // without superseding a search in flight, whose reply lands when it comes.
  function refilterAfterLoad(kind) {
    const search = searches[kind]
    if (search.heldFor !== null && search.heldFor === searchQuery.value) {
      search.filtered.value = freshenReply(search.filtered.value, search.records.value)
      return
    }
    search.heldFor = null
    searchFailedFor[kind] = null
    search.filtered.value = ofCurrentCompany(search.records.value)
  }

  function toggleDarkMode() {
    isDarkMode.value = !isDarkMode.value
    document.documentElement.classList.toggle('dark', isDarkMode.value)
  }

  function setEditingEvent(event) {
    editingEvent.value = event
    if (event !== null && event !== undefined) showEventModal.value = true
  }

  function setEditingAsset(asset) {
    editingAsset.value = asset
    if (asset !== null && asset !== undefined) showAssetModal.value = true
  }

  function invalidateAffinityCache() {
    affinityCache = new Map()
  }

  // ---- relation intelligence ------------------------------------------------
  // The lists as they stand, for the plain relation modules (lib/).
  function relationLists() {
    return {
      companies: companies.value,
      persons: persons.value,
      events: events.value,
      assets: assets.value,
      relationships: relationships.value,
      customTypes: customTypes.value,
      entityRelationships: entityRelationships.value,
      attachments: attachments.value,
      projects: projects.value,
    }
  }

  // An affinity scorer over the current lists that reads and fills the store's cache.
  function affinityScorer(lists = relationLists()) {
    return new AffinityScorer(lists, affinityCache)
  }

  function computeTypeAffinity(first, second, category) {
    return affinityScorer().affinity(first, second, category)
  }

  function autoSuggestRelationships(form) {
    const lists = relationLists()
    return suggestions.autoSuggestRelationships(form, lists, affinityScorer(lists))
  }

  function findRelatedEvents(form) {
    const lists = relationLists()
    return suggestions.findRelatedEvents(form, lists, affinityScorer(lists))
  }

  function findRelatedAssets(assetId) {
    const lists = relationLists()
    return suggestions.findRelatedAssets(assetId, lists, affinityScorer(lists))
  }

  function findPersonRelations(personId) {
    return suggestions.findPersonRelations(personId, relationLists())
  }

  function discoverTransitiveRelations() {
    return suggestions.discoverTransitiveRelations(relationLists())
  }

  // Resolves with the self-check over the store's loaded lists: `issues`, and
  // `unchecked`, the lists it read that are not loaded ({ list, status }),
  // which it leaves out rather than take for empty. The lists hide revoked
  // events and archived assets, so when a link or record names an event,
  // asset or person that is not among them, the check counts the ids of every
  // record in the database (from `get_graph_data`) as present: a link to a
  // hidden record is valid, never offered for deletion. The read is kept
  // while the event, asset and person lists stay the same and it still
  // decides every such end. Rejects with "图谱检查失败" when the ids are
  // needed and cannot be read.
  const databaseIdMemory = new selfCheck.DatabaseIdMemory()
  async function selfCheckReport() {
    const { lists, unchecked } = selfCheck.checkedLists(relationLists(), listStatus)
    const unloaded = selfCheck.unloadedEnds(lists)
    let databaseIds = null
    if (unloaded.event.size + unloaded.asset.size + unloaded.person.size > 0) {
      databaseIds = databaseIdMemory.recall(lists, unloaded)
      if (!databaseIds) {
        let graph
        try {
          graph = await invoke('get_graph_data', {})
        } catch (err) {
          console.warn('获取图谱数据失败:', err)
          throw new Error('图谱检查失败')
        }
        databaseIds = databaseIdMemory.learn(lists, graph)
      }
    }
    return { issues: selfCheck.selfCheckGraph(lists, databaseIds), unchecked }
  }

  // The issues of `selfCheckReport`.
  async function selfCheckGraph() {
    return (await selfCheckReport()).issues
  }

  function queryEntityGraph(type, id) {
    return queryGraph(type, id, relationLists())
  }

  // ---- organisations --------------------------------------------------------
  async function initDb() {
    await invoke('init_db', {})
  }

  async function loadCompanies() {
    await loadList('companies', async () => {
      companies.value = await invoke('get_companies', {})
    })
    pickOwnerOperator()
  }

  async function addCompany(company) {
    const id = await invoke('add_company', { company })
    await reloadAfterWrite(loadCompanies)
    return id
  }

  async function updateCompany(company) {
    await invoke('update_company', { company })
    await reloadAfterWrite(loadCompanies)
  }

  async function deleteCompany(id) {
    await invoke('delete_company', { id })
    await reloadAfterWrite(loadCompanies)
  }

  // Resolves with the set-up's reply, which holds the recovery key (replied
  // only this once), as soon as the organisation exists.
  async function initializeOrganization(name, category, ownerName, ownerTitle, ownerPhone, ownerEmail) {
    const reply = await invoke(
      'initialize_organization',
      presentOnly({ name, orgCategory: category, ownerName, ownerTitle, ownerPhone, ownerEmail })
    )
    setOperator(`${ownerName}(Owner)`)
    await reloadAfterWrite(loadCompanies)
    return reply
  }

  async function getCompany(id) {
    return invoke('get_company', { id })
  }

  // The operator stays the person at the keyboard: a transfer does not change it.
  async function transferOwnership(companyId, newOwnerId) {
    await invoke('transfer_ownership', { companyId, newOwnerId, operator: currentOperator.value })
    await reloadAfterWrite(loadCompanies, loadPersons)
  }

  async function recoverOwnership(companyId, recoveryKey, name, title, phone, email) {
    const req = presentOnly({
      company_id: companyId,
      recovery_key: recoveryKey,
      new_owner_name: name,
      new_owner_title: title,
      new_owner_phone: phone,
      new_owner_email: email,
    })
    const reply = await invoke('recover_ownership', { req })
    setOperator(`${name}(Owner)`)
    await reloadAfterWrite(loadCompanies, loadPersons)
    return reply
  }

  // ---- people ---------------------------------------------------------------
  async function loadPersons(companyId) {
    await loadList('persons', async () => {
      const reply = await invoke('get_persons', presentOnly({ companyId }))
      for (const person of reply) {
        if (person.department && !person.title) person.title = person.department
      }
      persons.value = reply
    })
    pickOwnerOperator()
  }

  async function addPerson(person) {
    const id = await invoke('add_person', { person })
    await reloadAfterWrite(loadPersons)
    return id
  }

  async function updatePerson(person) {
    await invoke('update_person', { person })
    await reloadAfterWrite(loadPersons)
  }

  // ---- events ---------------------------------------------------------------
  async function loadEvents() {
    await loadList('events', async () => {
      events.value = await invoke('get_events', {})
    })
    refilterAfterLoad('events')
  }

  async function loadTodayEvents() {
    await loadList('todayEvents', async () => {
      todayEvents.value = await invoke('get_today_events', {})
    })
  }

  async function addEvent(event) {
    const id = await invoke('add_event', { event, operator: currentOperator.value })
    await reloadAfterWrite(loadEvents, loadTodayEvents)
    return id
  }

  // `openedStatus`: the status of the event as the editor was opened on it
  // (see refuseOverRemoval).
  async function updateEvent(event, { openedStatus } = {}) {
    await saveOverRemoval('event', event, openedStatus, () =>
      invoke('update_event', { event, operator: currentOperator.value })
    )
    await reloadAfterWrite(loadEvents, loadTodayEvents)
  }

  async function revokeEvent(id, reason) {
    await removeOnce('event', id, () =>
      invoke('revoke_event', { id, reason: reason ? reason : null, operator: currentOperator.value })
    )
    await reloadAfterWrite(loadEvents, loadTodayEvents)
  }

  // ---- assets ---------------------------------------------------------------
  async function loadAssets() {
    await loadList('assets', async () => {
      const reply = await invoke('get_assets', {})
      refreshToday()
      assets.value = reply
    })
    refilterAfterLoad('assets')
  }

  async function addAsset(asset) {
    const id = await invoke('add_asset', { asset, operator: currentOperator.value })
    await reloadAfterWrite(loadAssets)
    return id
  }

  // `openedStatus`: the status of the asset as the editor was opened on it
  // (see refuseOverRemoval).
  async function updateAsset(asset, { openedStatus } = {}) {
    await saveOverRemoval('asset', asset, openedStatus, () =>
      invoke('update_asset', { asset, operator: currentOperator.value })
    )
    await reloadAfterWrite(loadAssets)
  }

  async function archiveAsset(id, reason) {
    await removeOnce('asset', id, () =>
      invoke('archive_asset', { id, reason: reason ? reason : null, operator: currentOperator.value })
    )
    await reloadAfterWrite(loadAssets)
  }

  // ---- attachments ----------------------------------------------------------
  async function loadAttachments(assetId, eventId) {
    await loadList('attachments', async () => {
      attachments.value = await invoke('get_attachments', presentOnly({ assetId, eventId }))
    })
  }

  // Reloads the attachments of the record's asset and event.
  async function addAttachment(attachment) {
    const id = await invoke('add_attachment', { attachment })
    await reloadAfterWrite(() => loadAttachments(attachment.asset_id, attachment.event_id))
    return id
  }

  // Reloads nothing: `attachments` keeps the deleted record until the next load.
  async function deleteAttachment(id) {
    await invoke('delete_attachment', { id })
  }

  // ---- relationships --------------------------------------------------------
  async function loadRelationships(entityType, entityId) {
    relationships.value = await invoke('get_relationships', { entityType, entityId })
  }

  async function loadAllRelationships() {
    await loadList('relationships', async () => {
      relationships.value = await invoke('get_all_relationships', {})
    })
  }

  async function addRelationship(relationship) {
    const id = await invoke('add_relationship', { relationship })
    await reloadAfterWrite(loadAllRelationships)
    return id
  }

  async function deleteRelationship(id) {
    await invoke('delete_relationship', { id })
    await reloadAfterWrite(loadAllRelationships)
  }

  // Sends `add_relationship` for each record, one after another in the given
  // order, and stops at the first failure; then reloads all relationships once
  // (after a failure too, so the list shows what was written). `onAdded(record,
  // id)` is called as each link is stored. Resolves with the new ids; rejects
  // with the first failure. No records: nothing sent.
  async function addRelationshipsInOrder(records, onAdded) {
    const ids = []
    if (records.length === 0) return ids
    let failure = null
    let failed = false
    for (const relationship of records) {
      try {
        const id = await invoke('add_relationship', { relationship })
        ids.push(id)
        onAdded?.(relationship, id)
      } catch (err) {
        failed = true
        failure = err
        break
      }
    }
    await reloadAfterWrite(loadAllRelationships)
    if (failed) throw failure
    return ids
  }

  // ---- reminders ------------------------------------------------------------
  async function loadReminders() {
    reminders.value = await invoke('get_reminders', {})
  }

  async function addReminder(reminder) {
    const id = await invoke('add_reminder', { reminder })
    await reloadAfterWrite(loadReminders)
    return id
  }

  async function triggerReminder(id) {
    await invoke('trigger_reminder', { id })
    await reloadAfterWrite(loadReminders)
  }

  // ---- search ---------------------------------------------------------------
  // Stores the text and, unless it is blank, replaces the filtered list with
  // the native matches for the text exactly as given (blanks included). The
  // reply is dropped when a newer search or a reset came first, or when the
  // search text has changed meanwhile. A failed search empties the filtered
  // list and marks it failed (`searchFailed`), then rejects.
  async function search(kind, text) {
    searchQuery.value = text ?? ''
    if (isBlank(text)) {
      resetSearch(kind)
      return
    }
    const state = searches[kind]
    const seq = ++state.seq
    const current = () => seq === state.seq && searchQuery.value === text
    let reply
    try {
      reply = await invoke(state.command, { query: text })
    } catch (err) {
      if (current()) {
        state.filtered.value = []
        state.heldFor = text
        searchFailedFor[kind] = text
      }
      throw err
    }
    if (!current()) return
    state.filtered.value = reply
    state.heldFor = text
    searchFailedFor[kind] = null
  }

  async function searchEvents(text) {
    await search('events', text)
  }

  async function searchAssets(text) {
    await search('assets', text)
  }

  // ---- database file --------------------------------------------------------
  async function backupDatabase() {
    return invoke('backup_database', {})
  }

  // Loads every list the page starts with, in the start-up order, each step
  // awaited; the first failure rejects and skips the rest. The list that
  // failed, and every list not reached, is then 'failed', never taken for an
  // empty one.
  async function loadStartupData() {
    try {
      await initDb()
      await loadCompanies()
      await loadPersons()
      await loadEvents()
      await loadTodayEvents()
      await loadAssets()
      await loadAttachments()
      await loadAllRelationships()
      await loadCustomTypes()
      await loadEntityRelationships()
    } catch (err) {
      setStatus(STARTUP_LISTS.filter((name) => listStatus[name] === 'loading'), 'failed')
      throw err
    }
  }

  // After a restore the database is another file: every list read from the old
  // one is dropped and the whole start-up load runs again, so no id of the old
  // database is sent afterwards. The operator stays as it was (the start-up
  // load's owner pick names the restored owner only in place of "System").
  async function restoreDatabase(path) {
    await invoke('restore_database', { filePath: path })
    for (const list of [
      companies, persons, events, todayEvents, assets, attachments, relationships, reminders,
      customTypes, entityRelationships, filteredEvents, filteredAssets, objectHistory, allHistory,
    ]) {
      list.value = []
    }
    setStatus([...STARTUP_LISTS, 'allHistory', 'objectHistory'], 'loading')
    // A search reply still to come names records of the old file: drop it.
    for (const kind of Object.keys(searches)) resetSearch(kind)
    forgetRemovals()
    invalidateAffinityCache()
    // The file is restored at this point: a failed reload is only logged (the
    // lists it could not read show as failed until they are loaded), never
    // reported as a failed restore.
    try {
      await loadStartupData()
    } catch (err) {
      console.error('加载数据失败:', err)
    }
    if (currentCompanyId.value !== null && !companies.value.some((c) => c.id === currentCompanyId.value)) {
      currentCompanyId.value = null
    }
  }

  // ---- custom types ---------------------------------------------------------
  async function loadCustomTypes() {
    try {
      customTypes.value = await invoke('get_custom_types', {})
    } catch (err) {
      console.warn('获取自定义类型失败:', err)
      customTypes.value = []
      listStatus.customTypes = 'failed'
      return
    }
    listStatus.customTypes = 'loaded'
    invalidateAffinityCache()
  }

  async function addCustomType(ct) {
    await invoke('add_custom_type', { ct })
    await loadCustomTypes()
  }

  async function updateCustomType(id, fields) {
    await invoke('update_custom_type', { ct: { ...fields, id } })
    await loadCustomTypes()
  }

  async function deleteCustomType(id) {
    await invoke('delete_custom_type', { id })
    await loadCustomTypes()
  }

  // ---- entity relationships -------------------------------------------------
  async function loadEntityRelationships(companyId) {
    try {
      entityRelationships.value = await invoke('get_entity_relationships', presentOnly({ companyId }))
      listStatus.entityRelationships = 'loaded'
    } catch (err) {
      console.warn('获取实体关系失败:', err)
      entityRelationships.value = []
      listStatus.entityRelationships = 'failed'
    }
  }

  async function addEntityRelationship(rel) {
    const sent = { ...rel }
    if (!sent.relation_direction) sent.relation_direction = 'both'
    if (sent.is_auto === undefined || sent.is_auto === null) sent.is_auto = false
    let id
    try {
      id = await invoke('add_entity_relationship', { rel: sent })
    } catch (err) {
      console.error('添加实体关系失败:', err)
      return null
    }
    await loadEntityRelationships(sent.company_id)
    return id
  }

  async function deleteEntityRelationship(id) {
    await invoke('delete_entity_relationship', { id })
    await loadEntityRelationships()
  }

  async function getGraphData(companyId) {
    try {
      return await invoke('get_graph_data', presentOnly({ companyId }))
    } catch (err) {
      console.warn('获取图谱数据失败:', err)
      return null
    }
  }

  // ---- history --------------------------------------------------------------
  // Only the reply of the newest call lands: the rows of a record opened
  // before never replace those of the record opened since.
  let objectHistorySeq = 0
  async function loadObjectHistory(objectType, objectId) {
    const seq = ++objectHistorySeq
    listStatus.objectHistory = 'loading'
    try {
      const rows = await invoke('get_object_history', { objectType, objectId })
      if (seq !== objectHistorySeq) return
      objectHistory.value = rows
      listStatus.objectHistory = 'loaded'
    } catch (err) {
      console.warn('获取对象历史失败:', err)
      if (seq !== objectHistorySeq) return
      objectHistory.value = []
      listStatus.objectHistory = 'failed'
    }
  }

  async function loadAllHistory() {
    try {
      allHistory.value = await invoke('get_all_history', { limit: ALL_HISTORY_LIMIT })
      listStatus.allHistory = 'loaded'
    } catch (err) {
      console.warn('获取全局历史失败:', err)
      allHistory.value = []
      listStatus.allHistory = 'failed'
    }
  }

  return {
    companies, projects, persons, events, todayEvents, assets, attachments, relationships, reminders,
    customTypes, entityRelationships, listStatus, loaded, loadFailed,
    searchQuery, searchLoading, searchFailed, filteredEvents, filteredAssets, showEventModal, showAssetModal,
    showPersonModal, editingEvent, editingAsset, isDarkMode, currentOperator,
    today, refreshToday, todaysExpiringAssets, expiringIn7Days, expiringIn30Days, expiredAssets, personMap, assetMap, eventMap,
    initDb, loadCompanies, addCompany, updateCompany, deleteCompany,
    currentCompanyId,
    loadPersons, addPerson, updatePerson, loadEvents, loadTodayEvents, addEvent, updateEvent, revokeEvent,
    removalOf, loadAssets, addAsset, updateAsset, archiveAsset, initializeOrganization, getCompany, transferOwnership,
    recoverOwnership, loadAttachments, addAttachment, deleteAttachment, loadRelationships, loadAllRelationships,
    addRelationship, deleteRelationship, loadReminders, addReminder, triggerReminder, searchEvents, searchAssets,
    addRelationshipsInOrder,
    setSearchLoading, filterEvents, filterAssets,
    backupDatabase, restoreDatabase,
    toggleDarkMode, setEditingEvent, setEditingAsset,
    loadCustomTypes, addCustomType, updateCustomType, deleteCustomType, loadEntityRelationships,
    addEntityRelationship, deleteEntityRelationship, getGraphData,
    objectHistory, allHistory,
    loadObjectHistory, loadAllHistory,
    invalidateAffinityCache,
    computeTextSimilarity, extractKeywordsFromType, computeTypeAffinity, autoSuggestRelationships,
    findRelatedEvents, findRelatedAssets, findPersonRelations, discoverTransitiveRelations, selfCheckGraph, selfCheckReport,
    queryEntityGraph, parseOcrTextEnhanced, ocrImage,
    loadStartupData,
  }
})
