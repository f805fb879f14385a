import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

const require = createRequire(import.meta.url)
const packageDir = (name) => dirname(require.resolve(`${name}/package.json`))

// The text-recognition engine, served by the page's own origin: its worker
// script, its WebAssembly core (the LSTM builds, with and without SIMD) and
// the Simplified Chinese language data, written to dist/ocr/ under the names
// that frontend/src/lib/ocr.js asks for.
const OCR_FILES = [
  ['ocr/worker.min.js', () => join(packageDir('tesseract.js'), 'dist', 'worker.min.js')],
  ['ocr/core/tesseract-core-simd-lstm.wasm.js', () => join(packageDir('tesseract.js-core'), 'tesseract-core-simd-lstm.wasm.js')],
  ['ocr/core/tesseract-core-lstm.wasm.js', () => join(packageDir('tesseract.js-core'), 'tesseract-core-lstm.wasm.js')],
  ['ocr/lang/chi_sim.traineddata.gz', () => join(packageDir('@tesseract.js-data/chi_sim'), '4.0.0_best_int', 'chi_sim.traineddata.gz')],
]

function ocrEngineFiles() {
  return {
    name: 'orvane-ocr-engine-files',
    generateBundle() {
      for (const [fileName, source] of OCR_FILES) {
        this.emitFile({ type: 'asset', fileName, source: readFileSync(source()) })
      }
    },
    // The development server serves the same files under the same names.
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const entry = OCR_FILES.find(([fileName]) => req.url === `/${fileName}`)
        if (!entry) return next()
        res.setHeader('Content-Type', entry[0].endsWith('.js') ? 'text/javascript' : 'application/octet-stream')
        res.end(readFileSync(entry[1]()))
      })
    },
  }
}

// The page's sources live in frontend/; the build lands in dist/ (index.html
// and assets/), which the native build embeds. Relative asset addresses keep
// the page working under any origin the shell serves it from.
export default defineConfig({
  root: fileURLToPath(new URL('./frontend', import.meta.url)),
  base: './',
  plugins: [vue(), ocrEngineFiles()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 1024,
    // The theme's values stay as written (rgba(...) is not rewritten to hex).
    cssMinify: false,
  },
})
