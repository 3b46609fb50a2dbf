#!/usr/bin/env node
// Plays the browser for a sign-in address the program shows (QUILLHAVEN_NO_BROWSER=1 and the
// link in the sign-in screen): asks the fake service's sign-in page and follows its redirect
// to the program's loopback callback. Prints where the program sent the browser at the end.
//
//   node testing/fake-service/play-browser.mjs '<sign-in address>'

const address = process.argv[2];
if (!address) {
  console.error('usage: play-browser.mjs <sign-in address>');
  process.exit(2);
}
const page = await fetch(address, { redirect: 'manual' });
const callback = page.headers.get('location');
if (page.status !== 302 || !callback) {
  console.error(`the sign-in page answered ${page.status} without a redirect`);
  process.exit(1);
}
const answer = await fetch(callback, { redirect: 'manual' });
console.log(answer.headers.get('location') ?? `status ${answer.status}`);
