// Text recognition of a document picture with Tesseract (Simplified Chinese,
// LSTM engine), followed by the basic field parser.
//
// The engine's worker script, its WebAssembly core and the language data are
// bundled with the page under ocr/ (see vite.config.js) and loaded from the
// page's own origin, never from the network: the locations below are relative
// to the page and resolved against its address (orvane://app/ in the window,
// http://127.0.0.1:… in the door). The library itself is loaded on first use.
import { joinChineseSpacing, parseOcrText } from './ocrFields.js'

export const OCR_FAILED_MESSAGE = 'OCR识别失败，请确保图片清晰'

export const OCR_LANGUAGE = 'chi_sim'
export const OCR_ENGINE_MODE = 1

// Where the page finds the engine; the same names are used by the build.
export const PAGE_OCR_SETTINGS = Object.freeze({
  load: () => import('tesseract.js/dist/tesseract.esm.min.js'),
  workerPath: 'ocr/worker.min.js',
  corePath: 'ocr/core/',
  langPath: 'ocr/lang',
})

function definedOnly(options) {
  return Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined))
}

// Recognises the text of an image (a File, Blob, data URL, image element,
// buffer or path — whatever the engine accepts) with a worker of its own,
// which is terminated afterwards whether or not recognition succeeded.
// settings: { load, workerPath, corePath, langPath } (undefined locations take
// the engine's own defaults, which only Node uses: its packaged core).
export async function recogniseText(image, settings = PAGE_OCR_SETTINGS) {
  const library = await settings.load()
  const createWorker = library.createWorker ?? library.default?.createWorker
  // A failure while the worker loads its core or language data reaches only
  // the error handler (the engine's own promise then never settles), so the
  // handler's report ends the wait. Such a worker never became usable and
  // holds no job; the engine gives no handle to terminate it.
  let loadFailed
  const failure = new Promise((_, reject) => {
    loadFailed = (err) => reject(err instanceof Error ? err : new Error(String(err)))
  })
  const starting = createWorker(OCR_LANGUAGE, OCR_ENGINE_MODE, definedOnly({
    workerPath: settings.workerPath,
    corePath: settings.corePath,
    langPath: settings.langPath,
    // Read the language data from its location on every call; no browser cache.
    cacheMethod: 'none',
    // Start the worker from its own same-origin address, not a blob wrapper.
    workerBlobURL: false,
    logger: (message) => console.log(message),
    errorHandler: (err) => loadFailed(err),
  }))
  const worker = await Promise.race([starting, failure])
  try {
    const { data } = await worker.recognize(image)
    return data.text
  } finally {
    await worker.terminate().catch(() => {})
  }
}

// The basic fields of the recognised text of an image, read after the spaces
// that the recogniser puts between Chinese characters are removed. Any
// failure is logged and rejects with the one message the user sees.
export async function ocrImage(image, settings = PAGE_OCR_SETTINGS) {
  let text
  try {
    text = await recogniseText(image, settings)
  } catch (err) {
    console.error('OCR识别失败:', err)
    throw new Error(OCR_FAILED_MESSAGE)
  }
  return parseOcrText(joinChineseSpacing(text))
}
