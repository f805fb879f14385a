// @vitest-environment node
// The recogniser end to end, offline: a picture of a known Chinese text is
// drawn with ImageMagick and a CJK font, recognised by the packaged engine
// (the same tesseract.js, core and chi_sim data that the page bundles) and
// parsed into fields.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { afterAll, describe, expect, it, vi } from 'vitest'
import { ocrImage, recogniseText, OCR_FAILED_MESSAGE } from '../../frontend/src/lib/ocr.js'
import { joinChineseSpacing } from '../../frontend/src/lib/ocrFields.js'

const require = createRequire(import.meta.url)
const LANG_PATH = join(dirname(require.resolve('@tesseract.js-data/chi_sim/package.json')), '4.0.0_best_int')
const NODE_ENGINE = { load: () => import('tesseract.js'), langPath: LANG_PATH }
// ImageMagick itself (a `convert` earlier on the path may be a stand-in).
const CONVERT = process.env.ORVANE_CONVERT ?? '/usr/bin/convert'

const folder = mkdtempSync(join(tmpdir(), 'orvane-ocr-'))
afterAll(() => rmSync(folder, { recursive: true, force: true }))

function drawText(lines, file) {
  const args = ['-size', '1000x400', 'xc:white', '-font', 'Noto-Sans-CJK-SC', '-pointsize', '44', '-fill', 'black']
  lines.forEach((line, i) => args.push('-annotate', `+40+${80 + i * 90}`, line))
  args.push(file)
  execFileSync(CONVERT, args)
  return file
}

describe('ocrImage with the packaged engine', () => {
  it('recognises a drawn licence and picks its fields', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const png = drawText(['公司名称：星河科技有限公司', '法定代表人：李明', '有效期至：2030-12-31', '合同金额：5万元'], join(folder, 'licence.png'))
    const text = joinChineseSpacing(await recogniseText(png, NODE_ENGINE))
    expect(text).toContain('星河科技有限公司')
    expect(text).toContain('2030-12-31')
    expect(await ocrImage(png, NODE_ENGINE)).toEqual({
      company_name: '星河科技有限公司',
      legal_person: '李明',
      valid_until: '2030-12-31',
      amount: '5万',
    })
  }, 120_000)

  it('rejects with the one message when the language data is not there', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const png = drawText(['名称'], join(folder, 'short.png'))
    await expect(ocrImage(png, { ...NODE_ENGINE, langPath: join(folder, 'no-such-folder') })).rejects.toThrow(OCR_FAILED_MESSAGE)
    expect(logged.mock.calls[0][0]).toBe('OCR识别失败:')
  }, 120_000)
})
