#!/usr/bin/env node
// A stand-in for the user's web browser, registered as the default handler of http links in the
// test's XDG folders, so the program's own "open in the browser" reaches it. It opens the
// address in headless Chromium, fills the local service's sign-in form with QH_TEST_NAME and
// QH_TEST_EMAIL, sends it and waits for the page the program sends the browser to at the end.
// Each step is appended to QH_TEST_BROWSER_LOG as one line.
//
//   node e2e/test-browser.mjs '<address>'
import { appendFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const address = process.argv[2];
const log = (line) => appendFileSync(process.env.QH_TEST_BROWSER_LOG, `${line}\n`);
log(`open ${address}`);
// What the program set for its own web view only must not reach the programs it starts.
log(`inherited WEBKIT_DISABLE_DMABUF_RENDERER=${process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '(unset)'}`);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  // A browser speaks the desktop's language (the local service's pages follow it).
  const desktop = (process.env.LANGUAGE || process.env.LC_ALL || process.env.LANG || 'de_DE').split(':')[0];
  const locale = desktop.split('.')[0].replace('_', '-') || 'de-DE';
  const page = await browser.newPage({ locale });
  await page.goto(address);
  await page.getByLabel('Name').fill(process.env.QH_TEST_NAME);
  await page.getByLabel('E-Mail').fill(process.env.QH_TEST_EMAIL);
  await Promise.all([
    page.waitForURL((url) => url.pathname.endsWith('/desktop-login/done'), { timeout: 20000 }),
    page.getByRole('button', { name: 'Anmelden' }).click(),
  ]);
  log(`done ${page.url()} ${(await page.textContent('p')) ?? ''}`);
} catch (error) {
  log(`error ${String(error).split('\n')[0]}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
