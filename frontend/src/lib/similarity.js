// Text measures behind every suggestion score: the kept characters of a text,
// its n-gram set, the Jaccard similarity of two texts and the keywords of a
// type label.
//
// Kept characters are the CJK unified ideographs U+4E00..U+9FA5, ASCII letters
// and ASCII digits; everything else is dropped, so its neighbours meet.

const DROPPED = /[^\u4e00-\u9fa5A-Za-z0-9]/g

// The kept characters of a text, in order; '' for an absent text.
export function keptCharacters(text) {
  if (typeof text !== 'string' || text === '') return ''
  return text.replace(DROPPED, '')
}

// The kept characters lower-cased (only ASCII letters change). A text's
// n-grams are exactly the substrings of length 1 to 3 of this form, so
// `reducedText(t).includes(g)` tests membership of g in t's n-gram set.
export function reducedText(text) {
  return keptCharacters(text).toLowerCase()
}

// The distinct one-, two- and three-character substrings of the reduced
// text, in order of first appearance; [] for an empty or absent text.
export function extractNgrams(text) {
  const kept = reducedText(text)
  const seen = new Set()
  for (let size = 1; size <= 3; size += 1) {
    for (let i = 0; i + size <= kept.length; i += 1) seen.add(kept.slice(i, i + size))
  }
  return [...seen]
}

// Jaccard index of the n-gram sets of two texts: 0 when either text is empty
// or absent, 1 when they are equal as passed, 0 when either has no n-gram.
export function computeTextSimilarity(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string' || a === '' || b === '') return 0
  if (a === b) return 1
  const first = extractNgrams(a)
  const second = new Set(extractNgrams(b))
  if (first.length === 0 || second.size === 0) return 0
  let shared = 0
  for (const gram of first) if (second.has(gram)) shared += 1
  return shared / (first.length + second.size - shared)
}

// The label as passed, then (for a label of four or more kept characters)
// each two-character window of its kept characters, not lower-cased; repeats
// dropped, first occurrence kept. [] for an empty or absent label.
export function extractKeywordsFromType(label) {
  if (typeof label !== 'string' || label === '') return []
  const words = [label]
  const kept = keptCharacters(label)
  if (kept.length >= 4) {
    for (let i = 0; i + 2 <= kept.length; i += 1) words.push(kept.slice(i, i + 2))
  }
  return [...new Set(words)]
}
