// The shell's own test page. In the window it checks the bridge from the
// inside and reports through a download, "orvane-shell-check.txt", one line
// per check ("PASS name" or "FAIL name: detail") and a last line "runs N"
// (the local-storage counter, which must survive a restart). The window asks
// where to save it; the key "r" offers the report again.
const key = new URLSearchParams(location.hash.slice(1)).get('key');

async function post(name, { body = '{}', headers = { 'X-Orvane-Key': key }, method = 'POST' } = {}) {
  const res = await fetch('/ipc/' + encodeURIComponent(name), { method, headers, body: method === 'GET' ? undefined : body });
  return { status: res.status, text: await res.text() };
}

const lines = [];
async function check(name, fn) {
  try {
    const detail = await fn();
    lines.push(detail === true ? `PASS ${name}` : `FAIL ${name}: ${detail}`);
  } catch (e) {
    lines.push(`FAIL ${name}: ${e}`);
  }
}
const expect = (got, want) => (JSON.stringify(got) === JSON.stringify(want) ? true : `got ${JSON.stringify(got)}`);

function download(name, text) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  a.download = name;
  document.body.appendChild(a);
  a.click();
}

// The page's own prompt box is the shell's, titled "Orvane" (never the page
// address, which holds the key): the test script finds it by that title and
// types the answer.
await check('prompt box answered', async () => expect(prompt('请输入：'), 'kept'));
// The restore's open box (asked as the settings page asks, with a title the
// test script finds it by) starts in the data folder, where the backups are:
// the script types a backup's bare name and presses Return.
await check('open box starts in the data folder', async () => {
  const reply = await post('plugin:dialog|open', {
    body: JSON.stringify({ multiple: false, filters: [{ name: 'SQLite 数据库', extensions: ['db'] }], title: '恢复数据库' }),
  });
  const path = reply.status === 200 ? JSON.parse(reply.text) : null;
  return typeof path === 'string' && path.endsWith('/com.halvorine.orvane/events_backup_20240301_081500.db')
    ? true : `got ${reply.status} ${reply.text}`;
});
await check('init_db', async () => expect(await post('init_db'), { status: 200, text: 'null' }));
await check('no key is refused', async () => expect((await post('init_db', { headers: {} })).status, 403));
await check('wrong key is refused', async () =>
  expect((await post('init_db', { headers: { 'X-Orvane-Key': key.replace(/./, (c) => (c === '0' ? '1' : '0')) } })).status, 403));
await check('GET is refused', async () => expect((await post('init_db', { method: 'GET' })).status, 403));
await check('unknown command', async () =>
  expect(await post('nope'), { status: 400, text: '"Command nope not found"' }));
await check('window query', async () =>
  expect(await post('plugin:window|is_maximized'), { status: 200, text: 'false' }));
// A message to the window whose action is not a text is dropped, and the
// window goes on answering.
await check('window drops a message without a text action', async () => {
  for (const action of [5, null, ['drag'], { name: 'drag' }, true])
    window.webkit.messageHandlers.orvaneWindow.postMessage(JSON.stringify({ key, action }));
  return expect(await post('plugin:window|is_maximized'), { status: 200, text: 'false' });
});
await check('dangerous key runs nothing', async () =>
  expect(await post('plugin:shell|execute', { body: '{"program":"sh"}' }), { status: 400, text: '"Command execute not found"' }));
await check('restart is refused', async () =>
  expect(await post('plugin:process|restart'), { status: 400, text: '"Command plugin:process|restart not allowed by ACL"' }));
await check('alert answers at once', async () =>
  expect(await post('plugin:dialog|message', { body: JSON.stringify({ message: '提示', title: 'Orvane', kind: 'info' }) }),
    { status: 200, text: 'null' }));
await check('wasm type', async () => expect((await fetch('/assets/empty.wasm')).headers.get('Content-Type'), 'application/wasm'));
await check('page fallback', async () => expect((await (await fetch('/some/view')).text()).includes('Orvane test page'), true));

const runs = Number(localStorage.getItem('orvane_test_runs') || '0') + 1;
localStorage.setItem('orvane_test_runs', String(runs));
document.getElementById('status').textContent = lines.join('\n');
document.getElementById('storage').textContent = '运行次数 ' + runs;

// A navigation away from the app's origin (as a dropped file would make) is refused.
location.href = 'file:///etc/hostname';
setTimeout(() => {
  lines.push(location.protocol === 'orvane:' ? 'PASS foreign navigation refused' : 'FAIL foreign navigation refused');
  const report = lines.join('\n') + `\nruns ${runs}\n`;
  download('orvane-shell-check.txt', report);
  window.addEventListener('keydown', (e) => {
    if (e.key === 'r') download('orvane-shell-check.txt', report);
  });
}, 1000);
document.getElementById('close').addEventListener('click', () => post('plugin:window|close'));
