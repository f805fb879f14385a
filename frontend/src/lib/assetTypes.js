// The asset type labels the asset editor offers: the defaults, the user's own
// labels (kept in local storage) and the types of the loaded assets, in that
// order, each label once at its first place.
import { addOwnLabel, offeredLabels, readLabels, rememberLabel, showsOwnLabelRow } from './typeLabels.js'

export const CUSTOM_ASSET_TYPES_KEY = 'orvane_custom_asset_types'

export const DEFAULT_ASSET_TYPES = Object.freeze([
  '营业执照',
  '合同',
  '许可证',
  'SSL',
  '域名',
  '软件license',
  '员工证照',
  '其他',
])

// The label that opens the row for a label of the user's own.
export const OTHER_TYPE = '其他'

// The user's own labels from `storage`: the non-empty strings of the stored
// JSON array. Missing or unreadable content, or a value that is not an array, gives [].
export function readCustomAssetTypes(storage) {
  return readLabels(storage, CUSTOM_ASSET_TYPES_KEY)
}

// Remembers `label`: merged into the labels stored now (never dropping one
// that another view stored since they were read). Gives the user's labels
// afterwards; a storage that refuses leaves them in `known` until reload.
export function rememberCustomAssetType(storage, known, label) {
  return rememberLabel(storage, CUSTOM_ASSET_TYPES_KEY, known, label)
}

// The offered list: defaults, then custom labels, then the `asset_type` of
// every asset (empty ones skipped); a repeat keeps the first place. One pass
// over the assets, so it is worked out once per replacement of the list.
export function offeredAssetTypes(customLabels, assets) {
  return offeredLabels(DEFAULT_ASSET_TYPES, customLabels, assets, 'asset_type')
}

// Whether the row for a label of the user's own is shown: for "其他", and for
// a non-empty type that the offered list does not hold.
export function showsCustomRow(type, offered) {
  return showsOwnLabelRow(type, offered, OTHER_TYPE)
}

// The result of adding the typed label: `type` is the trimmed label the form
// takes, `customLabels` the user's labels afterwards (the same array when
// nothing was appended) and `added` whether they must be saved. Null when the
// trimmed input is empty (nothing happens).
export function addCustomLabel(input, offered, customLabels) {
  const result = addOwnLabel(input, offered, customLabels)
  return result.label === null ? null : { type: result.label, customLabels: result.customLabels, added: result.added }
}
