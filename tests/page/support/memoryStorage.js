// A storage with the Web Storage methods over a plain map; `refuse` makes writes throw.
export function memoryStorage(initial = {}, { refuse = false } = {}) {
  const map = new Map(Object.entries(initial))
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => {
      if (refuse) throw new Error('QuotaExceededError')
      map.set(k, String(v))
    },
    map,
  }
}
