import { expect, it } from 'vitest'
import { loadSpreadsheetLibrary } from '../../frontend/src/lib/spreadsheet.js'

it('loads the bundled workbook writer once and writes a workbook with it', async () => {
  const first = loadSpreadsheetLibrary()
  expect(loadSpreadsheetLibrary()).toBe(first)
  const XLSX = await first
  const book = XLSX.utils.book_new()
  XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet([{ 名称: '合同', 到期: '2025-01-31' }]), '资产')
  const bytes = XLSX.write(book, { type: 'array', bookType: 'xlsx' })
  const back = XLSX.read(bytes, { type: 'array' })
  expect(XLSX.utils.sheet_to_json(back.Sheets['资产'])).toEqual([{ 名称: '合同', 到期: '2025-01-31' }])
})
