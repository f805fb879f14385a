import { describe, expect, it } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia } from 'pinia'
import { useEventsStore } from '../../frontend/src/stores/events.js'
import { actionClass, actionLabel, fieldLabel, objectTypeLabel } from '../../frontend/src/lib/historyLabels.js'
import ObjectHistoryList from '../../frontend/src/components/common/ObjectHistoryList.vue'

describe('history labels', () => {
  it.each([
    [objectTypeLabel, 'asset', '资产'],
    [objectTypeLabel, 'company', '组织'],
    [objectTypeLabel, 'project', 'project'],
    [objectTypeLabel, 'toString', 'toString'],
    [actionLabel, 'TRANSFER', '交接'],
    [actionLabel, 'RESTORE', 'RESTORE'],
    [actionClass, 'ARCHIVE', 'ac-archive'],
    [actionClass, 'Merge', 'ac-merge'],
    [fieldLabel, 'responsible_person_id', '负责人'],
    [fieldLabel, 'ownership', '所有权'],
    [fieldLabel, '', ''],
    [fieldLabel, 'budget', 'budget'],
  ])('%o(%s) is %s', (fn, value, label) => {
    expect(fn(value)).toBe(label)
  })
})

describe('ObjectHistoryList', () => {
  // Mounts the list over `rows`, with the store's rows in the load state `status`.
  async function render(rows, status = 'loaded') {
    const el = document.createElement('div')
    const pinia = createPinia()
    useEventsStore(pinia).listStatus.objectHistory = status
    const app = createApp(ObjectHistoryList, { rows }).use(pinia)
    app.mount(el)
    await nextTick()
    return el
  }

  it('shows each row as the time line expects', async () => {
    const el = await render([
      { id: 1, created_at: '2026-01-02 03:04:05', action: 'CREATE', field: '', old_value: null, new_value: '合同A', operator: 'System', reason: null },
      { id: 2, created_at: '2026-01-03 03:04:05', action: 'UPDATE', field: 'status', old_value: '', new_value: '<i>x</i>', operator: '张三(Owner)', reason: null },
      { id: 3, created_at: null, action: 'REVOKE', field: '', old_value: '合同A', new_value: null, operator: '', reason: '录错' },
    ])
    const rows = [...el.querySelectorAll('.history-row')]
    expect(rows.map((r) => [...r.children].map((span) => span.textContent).join(' '))).toEqual([
      '2026-01-02 03:04:05 创建 合同A',
      '2026-01-03 03:04:05 修改 张三(Owner) 状态  → <i>x</i>', // an empty old value is an empty span
      ' 撤销 合同A 录错', // no time
    ])
    expect(el.querySelector('i')).toBeNull()
    expect(rows[1].querySelector('.h-old').textContent).toBe('')
  })

  it('says so when there is no row', async () => {
    const el = await render([])
    expect(el.querySelector('.history-empty').textContent).toBe('暂无时间轴记录')
  })

  // Rows that could not be read, or are still on their way, are never "none"
  // nor the rows of the record shown before.
  it.each([
    ['failed', 'load-failed', '时间轴未能加载，请重新打开应用后再试'],
    ['loading', 'loading', '正在加载…'],
  ])('while the rows are %s it says so and shows none', async (status, role, text) => {
    const el = await render([{ id: 1, action: 'CREATE', new_value: '合同A' }], status)
    expect(el.querySelector(`[data-role="${role}"]`).textContent.trim()).toBe(text)
    expect(el.querySelectorAll('.history-row')).toHaveLength(0)
    expect(el.textContent).not.toContain('暂无时间轴记录')
  })
})
