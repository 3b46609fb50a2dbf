// The raw peer of window A in cloud-sync-desktop-inner.sh: once A's page script posts
// "hostile-ready", it joins A's script as the signed-in account and sends the hostile updates of
// hostile-updates.mjs one after the other, the large ones last. After each is shown in A (and a
// moment for A to save it), it types " T<n>" into A through X and waits until A has stored the
// word and the word has reached the peer; last it sends an action "ENDE9", after which A opens the script again.
// Fails unless every marker shows again after the reopening, the script is not called damaged
// and no stall of A's page reached 2 s after one of the hostile updates (the large updates' stalls
// are figures). Prints the stalls as one JSON line.
//
//   node cloud-sync-desktop-peer.mjs <service address> <A's report> <A's window> <project> <script>
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { joinDocPeer } from '../testing/fake-service/tools/doc-peer.mjs';
import * as Y from '../testing/fake-service/node_modules/yjs/dist/yjs.mjs';
import { waitScale } from './devhost.mjs';
import { flood, hostile } from './hostile-updates.mjs';

const [api, report, window, project, script] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The first line of A's report that passes `test`, waiting up to `ms`. */
async function reported(test, what, ms = 60000 * waitScale) {
  const end = Date.now() + ms;
  for (;;) {
    const lines = readFileSync(report, 'utf8').split('\n');
    const found = lines.find(test);
    if (found) return found;
    const error = lines.find((line) => / script-error( |$)/.test(line));
    if (error) throw new Error(`A's page script failed: ${error}`);
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; A's last line: ${lines.filter(Boolean).at(-1)}`);
    await sleep(100);
  }
}
const stepText = (line, name) => line.slice(line.indexOf(` script-step ${name} `) + ` script-step ${name} `.length);

async function until(check, what, ms = 20000 * waitScale) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

await reported((line) => line.endsWith(' script-step hostile-ready'), 'A ready for the peer');
// The stand-in serves its collaboration WebSocket at /sync.
const syncUrl = `${api.replace(/^http/, 'ws')}/sync`;
// The stand-in takes a token for the account signed in in both windows.
const answer = await fetch(`${api}/__control/seed`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ accounts: [{ id: 'user-1', tokens: ['desktop-peer'] }] }),
});
if (!answer.ok) throw new Error(`seed: ${answer.status}`);
const { ticket } = await (await fetch(`${api}/api/sync/ticket`, { method: 'POST', headers: { Authorization: 'Bearer desktop-peer' } })).json();
const peer = await joinDocPeer(syncUrl, `${project}/document:${script}`, ticket);
const fragment = peer.doc.getXmlFragment('screenplay');
const stalls = [];
try {
  for (const [at, [name, marker, write]] of [...hostile, ...flood].entries()) {
    write(fragment);
    await reported((line) => line.includes(' script-step shown ') && stepText(line, 'shown').split(',').includes(marker), `${name} shown in A`);
    await sleep(2500);
    const word = `T${at + 1}`;
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
    execFileSync('xdotool', ['key', 'ctrl+End']);
    execFileSync('xdotool', ['type', '--delay', '40', ` ${word}`]);
    const typed = await reported((line) => line.includes(` script-step typed ${word} `), `"${word}" typed in A after ${name}`);
    stalls.push([name, Number(stepText(typed, `typed ${word}`))]);
    await reported((line) => line.includes(` script-step stored ${word}`), `"${word}" stored in A after ${name}`);
    await until(() => fragment.toString().includes(word), `"${word}" at the peer after ${name}`);
  }
  const last = new Y.XmlElement('action');
  last.insert(0, [new Y.XmlText('ENDE9')]);
  fragment.insert(fragment.length, [last]);
  const [markers, state] = stepText(await reported((line) => line.includes(' script-step reopened '), 'A reopened'), 'reopened').split(' ');
  console.log(JSON.stringify(stalls));
  const missing = [...hostile, ...flood].map(([, marker]) => marker).filter((marker) => !markers.split(',').includes(marker));
  if (missing.length > 0 || state !== 'whole') throw new Error(`after reopening A shows ${markers} (${state}); missing ${missing.join(', ')}`);
  // A freeze as it was (seconds) fails; the 200 ms goal is what the figures show.
  const frozen = stalls.slice(0, hostile.length).filter(([, ms]) => !(ms < 2000 * waitScale));
  if (frozen.length > 0) throw new Error(`A's page stalled: ${JSON.stringify(frozen)}`);
} finally {
  peer.leave();
}
