// The bridge as the page tests see it: every call the page makes goes to
// these mocks, which a test points at a fake native side. Used as
//   vi.mock('../../frontend/src/bridge.js', () => import('./support/bridgeMock.js'))
import { vi } from 'vitest'

export const invoke = vi.fn()
export const showAlert = vi.fn()
export const askConfirm = vi.fn()
export const inDoor = () => false
export const windowLabel = 'main'
