// The probe of bench/cloud-sync-desktop.sh, run in both windows after the end-to-end script's
// set-up (its `line`, `editorOf`, `spot`, `step`, `until` and `sleep`, and `benchKeys` before this):
// the wall-clock time of every key event, and per change of the document the time it is seen and
// of the first frame painted after it (the frame's callback, then the task after its paint), with
// the line's length then. Returns them as a JSON text once the line holds every key.
const stamp = () => performance.timeOrigin + performance.now();
const keys = [];
const frames = [];
addEventListener('keydown', () => keys.push(stamp()), { capture: true });
editorOf().on('transaction', ({ transaction }) => {
  if (!transaction.docChanged) return;
  const seen = stamp();
  const length = line()?.text.length ?? 0;
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => frames.push({ length, seen, painted: stamp() });
    channel.port2.postMessage(null);
  });
});
step('measuring');
await until('every key in the line', () => (line()?.text.length ?? 0) >= spot.length + benchKeys, 180000);
await sleep(500);
return JSON.stringify({ keys, frames });
