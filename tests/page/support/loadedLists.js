// Marks every list of the store as loaded, for tests that fill the lists
// directly rather than through a load.
export function markLoaded(store) {
  for (const name of Object.keys(store.listStatus)) store.listStatus[name] = 'loaded'
}
