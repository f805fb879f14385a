// How the self-check panel presents the issues of the relationship self-check
// and which repair each one offers.
import { listLabels } from './listStatus.js'

const SEVERITY_STYLES = {
  error: { border: '#c62828', sign: 'X' },
  warning: { border: '#e65100', sign: '!' },
  info: { border: '#1565c0', sign: 'i' },
}
const OTHER_SEVERITY_STYLE = { border: '#757575', sign: '?' }

export function severityStyle(severity) {
  return Object.prototype.hasOwnProperty.call(SEVERITY_STYLES, severity)
    ? SEVERITY_STYLES[severity]
    : OTHER_SEVERITY_STYLE
}

// The four counters of the panel.
export function countIssues(issues) {
  const counts = { error: 0, warning: 0, info: 0, total: issues.length }
  for (const issue of issues) {
    if (issue.severity === 'error' || issue.severity === 'warning' || issue.severity === 'info') {
      counts[issue.severity] += 1
    }
  }
  return counts
}

const LINK_KINDS = new Set(['relationship', 'entity_relationship'])

// The repair an issue offers, or null when there is nothing to repair: only an
// orphaned or doubled link of severity error or warning, naming the link by
// its id, is deleted, and never one the check marks `repairable: false` (a
// link whose deletion would lose something valid, or whose end it cannot
// check). `kind` says which list the link is in.
export function repairOf(issue) {
  if (issue.repairable === false) return null
  if (issue.severity !== 'error' && issue.severity !== 'warning') return null
  if (issue.entity_id == null || !LINK_KINDS.has(issue.entity_type)) return null
  let question
  if (issue.type === 'orphaned_relationship') question = `确认删除孤立关系 #${issue.entity_id}？`
  else if (issue.type === 'duplicate_relation') question = `确认删除重复关系 #${issue.entity_id}？`
  else return null
  return { kind: issue.entity_type, id: issue.entity_id, question }
}

// The issues left once a link is deleted: every issue about that same link
// goes (an issue about another kind of record with an equal id stays).
export function withoutRepaired(issues, repaired) {
  return issues.filter(
    (issue) => !(issue.entity_type === repaired.entity_type && issue.entity_id === repaired.entity_id)
  )
}


// What the panel says of the lists the check left out ({ list, status }): a
// line for those whose load failed and one for those still on their way;
// none when the check read every list.
export function uncheckedNotes(unchecked) {
  const failed = unchecked.filter((u) => u.status === 'failed').map((u) => u.list)
  const loading = unchecked.filter((u) => u.status !== 'failed').map((u) => u.list)
  const notes = []
  if (failed.length > 0) notes.push(`以下列表未能加载，未检查：${listLabels(failed)}`)
  if (loading.length > 0) notes.push(`以下列表尚在加载，未检查：${listLabels(loading)}`)
  return notes
}

// What the panel concludes from a check: 'healthy' only when it read every
// list and found no issue, 'none-found' when it found none in the lists it
// read, else 'issues'.
export function checkVerdict(issues, unchecked) {
  if (issues.length > 0) return 'issues'
  return unchecked.length === 0 ? 'healthy' : 'none-found'
}
