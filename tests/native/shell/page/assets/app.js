// A small page that exercises the bridge the way the real page does.
const key = new URLSearchParams(location.hash.slice(1)).get('key');

async function invoke(name, args = {}) {
  const res = await fetch('/ipc/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'X-Orvane-Key': key, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  const value = await res.json();
  if (res.status !== 200) throw new Error(value);
  return value;
}

const status = document.getElementById('status');
try {
  await invoke('init_db');
  const runs = Number(localStorage.getItem('orvane_test_runs') || '0') + 1;
  localStorage.setItem('orvane_test_runs', String(runs));
  document.getElementById('storage').textContent = '运行次数 ' + runs;
  const maximized = await invoke('plugin:window|is_maximized');
  status.textContent = '已连接 init_db ok, maximized=' + maximized;
  document.title = 'ready runs=' + runs;
} catch (e) {
  status.textContent = '失败 ' + e.message;
  document.title = 'failed';
}
document.getElementById('close').addEventListener('click', () => invoke('plugin:window|close'));
