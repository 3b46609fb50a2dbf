// The scene navigator's rows in headless Chromium against the dev host, at two window widths: each
// row keeps its lines apart (the heading's place, the prefix and time under it, the synopsis) and
// inside the row, however long the time is; a time too long for the row ends in an ellipsis.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually, screenplay } from './devhost.mjs';

const headings = [
  'INT. BIG TOP - NIGHT - CONTINUOUS',
  'EXT. SPECTRE - DAY (1950S) [FLASHBACK]',
  'INT. BLOOM HOUSE - KITCHEN - MORNING - MOMENTS LATER (SAME TIME AS BEFORE)',
  'EXT. RIVER - DUSK [THE DAY OF THE BIG STORM, MANY YEARS BEFORE EDWARD LEFT HOME]',
  'I/E. CAR - NIGHT (RAIN, WIND AND THUNDER ALL AT ONCE, AS THE ROAD GOES ON)',
  'INT. HOSPITAL ROOM - DAY',
];

function script() {
  const elements = [];
  for (const heading of headings) elements.push(['scene_heading', heading], ['action', 'Rain on the window.']);
  return screenplay('Big Top', elements);
}

/** Each drawn row's box and the boxes of its heading, its code line and the code's text. */
const rowBoxes = (page) =>
  page.locator('[data-region="navigator"] [role="row"]').evaluateAll((rows) =>
    rows.map((row) => {
      const box = (element) => {
        const rect = element.getBoundingClientRect();
        return { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right, height: rect.height };
      };
      // The style sheet's class names, as the build keeps them inside its own.
      const part = (name) => row.querySelector(`[class*="_${name}_"]`);
      const [location, code] = [part('sceneLocation'), part('sceneCode')];
      // Where the code's text is drawn, line by line: its box may be one line high while the
      // text wraps out of it.
      const words = document.createTreeWalker(code, NodeFilter.SHOW_TEXT).nextNode();
      const range = document.createRange();
      range.selectNodeContents(words);
      const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      const holder = words.parentElement;
      return {
        name: row.getAttribute('aria-label') ?? row.textContent,
        row: box(row),
        location: box(location),
        text: box(range),
        // What shows of it: the text clipped to its holder.
        shown: box(holder),
        lines,
        clipped: holder.scrollWidth > holder.clientWidth,
      };
    }),
  );

describe('the scene navigator against the dev host', () => {
  const suite = browserSuite();

  it('draws every row on its own lines at 1024 and 1440 pixels', async () => {
    const host = suite.startHost('devhost-navigator.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 800 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(page, 'Big Top', script(), { sceneCount: headings.length });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.locator('[role="textbox"][aria-label="Drehbuch"]:not([aria-busy])').waitFor({ timeout: 20000 });
    for (const width of [1024, 1440]) {
      await page.setViewportSize({ width, height: 800 });
      await eventually(async () => {
        const rows = await rowBoxes(page);
        assert.equal(rows.length, headings.length);
        for (const { name, row, location, text, shown, lines } of rows) {
          const where = `${width} px, ${name}`;
          // One line of code under the heading, not wrapped up over it.
          assert.equal(lines, 1, `${where}: the code takes ${lines} lines`);
          assert.ok(text.top >= location.bottom - 0.5, `${where}: the code at ${text.top} starts above the heading's foot at ${location.bottom}`);
          for (const [part, box] of [['heading', location], ['code', shown]]) {
            assert.ok(box.top >= row.top - 0.5 && box.bottom <= row.bottom + 0.5, `${where}: the ${part} leaves the row`);
            assert.ok(box.right <= row.right + 0.5, `${where}: the ${part} runs past the row`);
          }
        }
        // The longest times do not fit: they end in an ellipsis.
        assert.ok(rows.filter((row) => row.clipped).length >= 2, `${width} px: ${rows.filter((row) => row.clipped).length} codes cut short`);
      });
    }
    await context.close();
  });
});
