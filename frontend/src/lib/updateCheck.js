// The once-per-start look for a new version of the program.
import { askConfirm, invoke } from '../bridge.js'

const DEFAULT_NOTES = '修复问题与性能优化'

// The question put to the user for an update: three paragraphs.
export function updateQuestion(update) {
  const notes = update.body ? update.body : DEFAULT_NOTES
  return `发现新版本 ${update.version}，是否现在更新？\n\n${notes}\n\n安装过程中应用将自动重启，数据不会丢失。`
}

// Asks the updater for a newer version; when there is one and the user agrees,
// downloads and installs it and asks for a restart. Never throws: a failure is
// one console line and nothing is shown.
export async function checkForUpdates({ bridge = invoke, confirm = askConfirm } = {}) {
  try {
    const update = await bridge('plugin:updater|check', {})
    if (!update) return
    const accepted = await confirm(updateQuestion(update), { title: 'Orvane', kind: 'info' })
    if (!accepted) return
    await bridge('plugin:updater|download_and_install', { rid: update.rid })
    await bridge('plugin:process|restart', {})
  } catch (err) {
    console.log('更新检查:', err?.message ?? err)
  }
}
