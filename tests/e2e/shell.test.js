// The page shell in a real browser: keyboard navigation of the sidebar, the
// reminder badge's contrast and text on the primary colour in both themes,
// and a long search text on the results view at the smallest window size.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { openPage, startBrowser, startDoor, waitForStartup } from './support/door.js'
import { seedOrganisation } from './support/harness.js'

const MIN_WINDOW = { width: 960, height: 640 }

let browser
let door
before(async () => {
  browser = await startBrowser()
  door = await startDoor()
  const org = await seedOrganisation(door)
  // Two assets past their expiry, so the reminder entry carries a badge.
  for (const [name, validUntil] of [['采购合同', '2020-01-01'], ['营业执照', '2021-06-30']]) {
    await door.invoke('add_asset', {
      asset: { name, asset_type: '合同', status: 'active', valid_until: validUntil, company_id: org.company_id },
      operator: 'System',
    })
  }
})
after(async () => {
  await door?.stop()
  await browser?.close()
})

// WCAG contrast ratio of two opaque CSS colours given as "rgb(r, g, b)".
function contrastRatio(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
    })
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

describe('sidebar', () => {
  it('entries are reached with Tab, show a focus ring and switch the view with Enter', async () => {
    const { page, consoleLines } = await openPage(browser, door)
    await waitForStartup(page)
    await page.focus('.search-box input')
    let focused = null
    for (let i = 0; i < 12 && focused === null; i++) {
      await page.keyboard.press('Tab')
      focused = await page.evaluate(() => document.activeElement?.closest('.nav-item')?.dataset.view ?? null)
    }
    assert.equal(focused, 'dashboard')
    const ring = await page.$eval('.nav-item:focus-visible', (n) => {
      const style = getComputedStyle(n)
      return { style: style.outlineStyle, width: style.outlineWidth }
    })
    assert.deepEqual(ring, { style: 'solid', width: '2px' })

    await page.keyboard.press('Tab')
    assert.equal(await page.evaluate(() => document.activeElement.dataset.view), 'events')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.nav-item.active[data-view="events"]')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Space')
    await page.waitForSelector('.nav-item.active[data-view="assets"]')
    assert.deepEqual(consoleLines.filter((l) => l.type === 'error' || l.type === 'pageerror'), [])
    await page.close()
  })

  it('the reminder badge keeps at least 4.5:1 contrast in both themes', async () => {
    const { page } = await openPage(browser, door)
    await waitForStartup(page)
    const badge = page.locator('.nav-item[data-view="reminders"] .nav-badge')
    assert.equal(await badge.textContent(), '2')
    const colours = () => badge.evaluate((b) => [getComputedStyle(b).color, getComputedStyle(b).backgroundColor])
    const light = await colours()
    await page.click('.btn-icon[title="深色模式"]')
    const dark = await colours()
    for (const [theme, [text, background]] of [['light', light], ['dark', dark]]) {
      const ratio = contrastRatio(text, background)
      assert.ok(ratio >= 4.5, `${theme}: ${text} on ${background} is ${ratio.toFixed(2)}:1`)
    }
    await page.close()
  })
})

describe('palette', () => {
  it('text on the primary colour (active entry, active type chip, primary button) keeps 4.5:1 in both themes', async () => {
    const { page } = await openPage(browser, door)
    await waitForStartup(page)
    await page.click('.nav-item[data-view="assets"]')
    await page.click('.tag-chip[data-type="合同"]')
    await page.mouse.move(0, 0)
    const selectors = ['.nav-item.active', '.tag-chip.active', '.btn-primary']
    const colours = () =>
      page.evaluate((list) => list.map((s) => {
        const style = getComputedStyle(document.querySelector(s))
        return [s, style.color, style.backgroundColor]
      }), selectors)
    const light = await colours()
    await page.click('.btn-icon[title="深色模式"]')
    await page.mouse.move(0, 0)
    // The dark palette is on and every colour transition of these elements has ended.
    await page.waitForFunction(
      (list) =>
        document.documentElement.classList.contains('dark') &&
        list.every((s) => document.querySelector(s).getAnimations().length === 0),
      selectors
    )
    const dark = await colours()
    for (const [theme, rows] of [['light', light], ['dark', dark]]) {
      for (const [selector, text, background] of rows) {
        const ratio = contrastRatio(text, background)
        assert.ok(ratio >= 4.5, `${theme} ${selector}: ${text} on ${background} is ${ratio.toFixed(2)}:1`)
      }
    }
    await page.close()
  })
})

describe('search results', () => {
  it('a long search text is cut short inside the heading and the count stays in sight', async () => {
    const { page } = await openPage(browser, door)
    await page.setViewportSize(MIN_WINDOW)
    await waitForStartup(page)
    const text = '合同'.repeat(40) + ' 很长的搜索词 '.repeat(10)
    await page.fill('.search-box input', text)
    await page.press('.search-box input', 'Enter')
    await page.waitForSelector('.search-results .empty-area')
    assert.equal(await page.textContent('.search-title'), `搜索"${text}"`)
    const box = await page.evaluate(() => {
      const rect = (s) => document.querySelector(s).getBoundingClientRect()
      const area = document.querySelector('.content-area')
      return {
        title: rect('.search-title'),
        count: rect('.search-count'),
        area: area.getBoundingClientRect(),
        areaOverflow: area.scrollWidth - area.clientWidth,
      }
    })
    assert.equal(box.areaOverflow, 0)
    assert.ok(box.count.right <= box.area.right, `count ends at ${box.count.right}, area at ${box.area.right}`)
    assert.ok(box.count.left >= box.title.right, 'the count sits beside the heading')
    assert.ok(box.title.height < 40, `heading is ${box.title.height}px high`)
    assert.equal(await page.textContent('.search-count'), '0 条结果')
    await page.close()
  })
})
