// The page side of the typing benchmark (bench/desktop-typing.mjs), the same in the program and
// in its floor. `typingProbe(editor, keys)` puts the caret at the end of the middle dialogue line
// of `editor`, posts "type" on the test channel, and records for each typed character the moment
// the frame that shows it was painted: after a key or an input event it asks for an animation
// frame, reads how many of the typed characters the caret's line holds, and takes the time in a
// task posted from that frame, which runs once the frame's rendering update is done. Times are on
// the system clock (ms since the epoch) so that the runner can set them beside the moments it
// sent the keys. Once every key has shown, it watches the editor's DOM for three seconds (the
// work that waits for typing to pause) and answers the line's typed text and the last DOM change.
// `scheduleStart`, when given, goes to the runner with "type": the start of a --variants schedule.

const benchNow = () => performance.timeOrigin + performance.now();
const benchStep = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));
const benchSleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const benchFrame = () =>
  new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(benchNow());
      channel.port2.postMessage(null);
    }),
  );

// The line's own text: without what the view draws into it that is not text (page gaps, marks).
function benchOwnText(element) {
  let text = '';
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement.closest('[contenteditable="false"]')?.contains(element) === false ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) text += node.data;
  return text;
}

function benchOwnLastText(element) {
  let last = null;
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (node.parentElement.closest('[contenteditable="false"]')?.contains(element) === false) continue;
    last = node;
  }
  return last;
}

const benchCaretLine = () => getSelection().anchorNode?.parentElement?.closest('[data-element]') ?? null;

/** The DOM's size: elements in the page, and lines of the editor drawn with their text. */
function benchDom(editor) {
  return { elements: document.getElementsByTagName('*').length, lines: editor.querySelectorAll(':scope [data-element]').length, empty: editor.querySelectorAll(':scope [data-window-empty]').length };
}

async function typingProbe(editor, keys, scheduleStart) {
  const lines = () => editor.querySelectorAll(':scope [data-element="dialogue"]');
  const middle = Math.floor(lines().length / 2);
  lines()[middle].scrollIntoView({ block: 'center' });
  await benchSleep(1000);
  const target = lines()[middle];
  const last = benchOwnLastText(target);
  if (last === null) throw new Error('the middle dialogue line holds no text');
  editor.focus();
  const range = document.createRange();
  range.setStart(last, last.data.length);
  range.collapse(true);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  await benchSleep(500);
  const base = benchOwnText(target).length;
  const frames = [];
  const received = [];
  let asked = false;
  const shown = () => {
    const line = benchCaretLine();
    return line === null ? 0 : benchOwnText(line).length - base;
  };
  // Resolved once every key has shown: no polling, so the page rests while the caret blinks.
  let allShown = null;
  const shownAll = new Promise((resolve) => (allShown = resolve));
  const ask = () => {
    if (asked) return;
    asked = true;
    requestAnimationFrame(() => {
      const count = shown();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        asked = false;
        const at = benchNow();
        while (frames.length < Math.min(count, keys.length)) frames.push(at);
        if (frames.length >= keys.length) allShown();
        if (frames.length < received.length) ask();
      };
      channel.port2.postMessage(null);
    });
  };
  const onKey = () => {
    received.push(benchNow());
    ask();
  };
  window.addEventListener('keydown', onKey, true);
  document.addEventListener('input', ask, true);
  let lastChange = 0;
  const observer = new MutationObserver(() => (lastChange = benchNow()));
  observer.observe(editor, { subtree: true, childList: true, characterData: true, attributes: true });
  benchStep(`type ${JSON.stringify({ keys, start: scheduleStart })}`);
  await Promise.race([shownAll, benchSleep(keys.length * 400 + 120000)]);
  const settledAt = benchNow();
  await benchSleep(3000);
  observer.disconnect();
  window.removeEventListener('keydown', onKey, true);
  document.removeEventListener('input', ask, true);
  const line = benchCaretLine();
  const typed = line === null ? '' : benchOwnText(line).slice(base);
  return { frames, received, typed, settledAt, lastChange, dom: benchDom(editor) };
}
