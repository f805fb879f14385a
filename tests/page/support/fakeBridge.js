// A stand-in for the native side: answers commands from a table of replies
// (a value, or a function of the arguments; a thrown or rejected value is the
// command's failure) and records every call with a copy of its arguments.
export function createFakeBridge(replies = {}) {
  const calls = []
  const table = { ...replies }

  function defaultReply(name) {
    return name.startsWith('get_') || name.startsWith('search_') ? [] : null
  }

  async function invoke(name, args) {
    calls.push({ name, args: JSON.parse(JSON.stringify(args)) })
    if (!(name in table)) return defaultReply(name)
    const reply = table[name]
    return typeof reply === 'function' ? reply(args) : structuredClone(reply)
  }

  return {
    invoke,
    calls,
    names: () => calls.map((c) => c.name),
    set(name, reply) {
      table[name] = reply
    },
    fail(name, text) {
      table[name] = () => Promise.reject(text)
    },
    clear() {
      calls.length = 0
    },
  }
}

// A promise with its settle functions, to hold a reply back until a test lets it go.
export function deferred() {
  let resolve
  let reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}
