import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  plugins: [vue()],
  test: {
    environment: 'happy-dom',
    include: ['tests/page/**/*.test.js'],
    restoreMocks: true,
    // Module loading (SheetJS, the OCR engine) can take seconds on a busy machine.
    testTimeout: 30_000,
  },
})
