// The workbook writer (SheetJS), bundled with the page and loaded on first use
// only, so the start of the page never pays for it. Nothing is fetched from
// the network: the module is one of the page's own files.
let loading = null

export function loadSpreadsheetLibrary() {
  loading ??= import('xlsx')
  return loading
}
