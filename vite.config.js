import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// The page's sources live in frontend/; the build lands in dist/ (index.html
// and assets/), which the native build embeds. Relative asset addresses keep
// the page working under any origin the shell serves it from.
export default defineConfig({
  root: fileURLToPath(new URL('./frontend', import.meta.url)),
  base: './',
  plugins: [vue()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 1024,
    // The theme's values stay as written (rgba(...) is not rewritten to hex).
    cssMinify: false,
  },
})
