// The program's side of the typing benchmark (bench/desktop-typing.mjs), run by the desktop
// host as the body of an async function (QUILLHAVEN_TEST_SCRIPT) after bench/desktop-typing-probe.js;
// the runner sets BENCH_CONTENT (the script's content), BENCH_OPENINGS, BENCH_VARIANTS, BENCH_PROFILE and BENCH_REOPEN in front of both.
// It makes a project of the script, opens the script from the library BENCH_OPENINGS times (the
// first opening builds its shared document, the later ones read it back), each time from setting
// the route to the frame that shows its first page with text, then types into the last opening.
// While it runs, a 5 ms timer chain notes each stretch of 50 ms or more in which the page's main
// thread did not run it. Answers through the test channel as "done {…}".

const until = async (what, probe, limit = 60000) => {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await benchSleep(10);
  }
};

// Where the page's own time goes while typing, read from the editor the view belongs to: the
// transactions' state (every plugin's state), the view's update (the DOM and its decorations),
// the view's plugin updates, the editor's events with their listeners, the animation frame and
// timer callbacks; totals in ms; and the calls to the host by command with their arguments' size.
function splitEditorTime(editorDom) {
  const view = editorDom.editor?.view;
  if (!view) return () => null;
  const totals = { state: 0, view: 0, events: 0, frames: 0, timers: 0, transactions: 0 };
  // Callbacks that held the page's thread for 50 ms or more, view updates and transactions of 30 ms or more.
  const long = [];
  const timerTotals = {};
  const tiptap = editorDom.editor;
  const emit = tiptap.emit;
  // The editor's own events after each transaction ("transaction", "update", …) and their listeners.
  tiptap.emit = function (...args) {
    const start = performance.now();
    try {
      return emit.apply(this, args);
    } finally {
      totals.events += performance.now() - start;
    }
  };
  // Each plugin's share of the transactions' state, by the state field it keeps.
  const fields = {};
  const prototype = Object.getPrototypeOf(view.state);
  const apply = prototype.applyTransaction;
  // Transactions whose state took long are noted with their slowest field.
  prototype.applyTransaction = function (tr) {
    const start = performance.now();
    const before = { ...fields };
    try {
      return apply.call(this, tr);
    } finally {
      const spent = performance.now() - start;
      totals.state += spent;
      totals.transactions += 1;
      if (spent >= 30) {
        const [name, ms] = Object.entries(fields).map(([key, value]) => [key, value - (before[key] ?? 0)]).sort((a, b) => b[1] - a[1])[0] ?? ['?', 0];
        long.push(`state ${Math.round(spent)} ms (${name} ${Math.round(ms)}) at ${Math.round(benchNow())}`);
      }
    }
  };
  const wrapped = [];
  for (const field of view.state.config?.fields ?? []) {
    const own = field.apply;
    wrapped.push([field, own]);
    field.apply = (...args) => {
      const start = performance.now();
      try {
        return own(...args);
      } finally {
        fields[field.name] = (fields[field.name] ?? 0) + performance.now() - start;
      }
    };
  }
  // The plugin views' updates within the view's, by plugin (layout they read is forced there).
  const pluginViews = {};
  const viewPlugins = [...(view.directPlugins ?? []), ...view.state.plugins].filter((plugin) => plugin.spec.view);
  const wrappedViews = [];
  (view.pluginViews ?? []).forEach((pluginView, i) => {
    if (typeof pluginView.update !== 'function') return;
    const own = pluginView.update;
    const name = viewPlugins[i]?.key ?? `view ${i}`;
    wrappedViews.push([pluginView, own]);
    pluginView.update = function (...args) {
      const start = performance.now();
      try {
        return own.apply(this, args);
      } finally {
        pluginViews[name] = (pluginViews[name] ?? 0) + performance.now() - start;
      }
    };
  });
  // The document's DOM update within the view's (the walk over the top-level elements and their
  // decorations), the outermost call alone, and how many of the view's pieces it threw away.
  let descDepth = 0;
  let descTime = 0;
  let descOwner = Object.getPrototypeOf(view.docView ?? {});
  while (descOwner && !Object.prototype.hasOwnProperty.call(descOwner, 'updateChildren')) descOwner = Object.getPrototypeOf(descOwner);
  const updateChildren = descOwner?.updateChildren;
  if (updateChildren)
    descOwner.updateChildren = function (...args) {
      const start = descDepth === 0 ? performance.now() : 0;
      descDepth += 1;
      try {
        return updateChildren.apply(this, args);
      } finally {
        descDepth -= 1;
        if (descDepth === 0) descTime += performance.now() - start;
      }
    };
  let destroyed = 0;
  const destroy = descOwner?.destroy;
  const ownDestroy = descOwner !== null && descOwner !== undefined && Object.prototype.hasOwnProperty.call(descOwner, 'destroy');
  if (destroy)
    descOwner.destroy = function (...args) {
      destroyed += 1;
      return destroy.apply(this, args);
    };
  const update = view.updateState;
  view.updateState = function (state) {
    const start = performance.now();
    const domBefore = descTime;
    try {
      return update.call(this, state);
    } finally {
      const spent = performance.now() - start;
      totals.view += spent;
      if (spent >= 30) long.push(`view update ${Math.round(spent)} ms (its DOM ${Math.round(descTime - domBefore)} ms) at ${Math.round(benchNow())}`);
    }
  };
  // Timer callbacks (the work that waits for a pause, and whatever else runs on timers).
  const timeout = window.setTimeout;
  window.setTimeout = (callback, ms, ...args) =>
    timeout.call(
      window,
      typeof callback === 'function'
        ? (...given) => {
            const start = performance.now();
            try {
              callback(...given);
            } finally {
              const spent = performance.now() - start;
              totals.timers += spent;
              const name = (callback.name || String(callback)).slice(0, 50).replace(/\s+/g, ' ');
              timerTotals[name] = (timerTotals[name] ?? 0) + spent;
              if (spent >= 50) long.push(`timer ${Math.round(spent)} ms ${(callback.name || String(callback)).slice(0, 60).replace(/\s+/g, ' ')}`);
            }
          }
        : callback,
      ms,
      ...args,
    );
  // What crosses the bridge to the host: calls by command, with the bytes of their messages.
  const handler = window.webkit?.messageHandlers?.quillhaven;
  const post = handler?.postMessage;
  const calls = {};
  let bridged = false;
  if (typeof post === 'function') {
    try {
      handler.postMessage = function (text, ...rest) {
        let command = '?';
        try {
          // The envelope follows the message's head, "<call id> <key>\n".
          const message = JSON.parse(String(text).slice(String(text).indexOf('\n') + 1));
          command = String(message.cmd);
          // Which setting is written matters more than that one is.
          if (command === 'settings_set') command += `(${String(message.args?.key ?? '?')})`;
        } catch {
          // A message that is not a command is counted as "?".
        }
        const entry = (calls[command] ??= { count: 0, bytes: 0 });
        entry.count += 1;
        entry.bytes += String(text).length;
        if (command === 'document_save') long.push(`document_save posted at ${Math.round(benchNow())}`);
        return post.call(this, text, ...rest);
      };
      bridged = handler.postMessage !== post;
    } catch {
      bridged = false;
    }
  }
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback) =>
    frame.call(window, (at) => {
      const start = performance.now();
      try {
        callback(at);
      } finally {
        const spent = performance.now() - start;
        totals.frames += spent;
        if (spent >= 50) long.push(`frame ${Math.round(spent)} ms ${(callback.name || String(callback)).slice(0, 60).replace(/\s+/g, ' ')}`);
      }
    });
  return () => {
    prototype.applyTransaction = apply;
    tiptap.emit = emit;
    for (const [field, own] of wrapped) field.apply = own;
    for (const [pluginView, own] of wrappedViews) pluginView.update = own;
    if (updateChildren) descOwner.updateChildren = updateChildren;
    if (destroy && ownDestroy) descOwner.destroy = destroy;
    else if (destroy) delete descOwner.destroy;
    view.updateState = update;
    window.requestAnimationFrame = frame;
    window.setTimeout = timeout;
    if (bridged) delete handler.postMessage;
    const top = Object.entries(fields).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([name, value]) => `${name} ${Math.round(value)}`);
    const crossed = Object.entries(calls).sort((a, b) => b[1].bytes - a[1].bytes).map(([name, { count, bytes }]) => `${name} ${count}× ${bytes} B`);
    const timersTop = Object.entries(timerTotals).sort((a, b) => b[1] - a[1]).slice(0, 5).map(([name, value]) => `${Math.round(value)} ms ${name}`);
    const views = Object.entries(pluginViews).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([name, value]) => `${name} ${Math.round(value)}`);
    return { views: `${views.join(', ')}; the document's DOM update ${Math.round(descTime)}, ${destroyed} pieces of the view thrown away`, timersTop, ...Object.fromEntries(Object.entries(totals).map(([name, value]) => [name, Math.round(value)])), fields: top.join(', '), bridge: bridged ? crossed.join(', ') || 'nothing' : 'not watched', long };
  };
}

// With --variants the runner and the page share one schedule on the system clock: phase i from
// `start + i * phaseMs` holds variant `order[i]` (a style sheet added to the page, none for the
// baseline); the runner types `keysPerPhase` keys in each phase after its rest.
function switchVariants(editor, { start, phaseMs, order, sheets }) {
  const style = document.createElement('style');
  document.head.append(style);
  let current = null;
  order.forEach((variant, i) => {
    setTimeout(async () => {
      await current?.off?.(editor);
      current = sheets[variant];
      style.textContent = current.css;
      await current.on?.(editor);
    }, Math.max(0, start + i * phaseMs - benchNow()));
  });
}

// With BENCH_PROFILE, JavaScriptCore's sampling profiler runs through the last opening (to its
// whole script drawn, and after it), the jump to the typed line, the rest from the caret's
// placement to the first key, and the typing, one dump each; the runner reads the dumps.
const sampling = BENCH_PROFILE && typeof globalThis.__enableSamplingProfiler === 'function';

const stalls = [];
let beat = benchNow();
let beating = true;
let resting = false;
const heartbeat = () => {
  const at = benchNow();
  if (at - beat >= 50) stalls.push([Math.round(at), Math.round(at - beat)]);
  beat = at;
  if (beating && !resting) setTimeout(heartbeat, 5);
};
heartbeat();
// The chain itself costs the page processor time: it rests while the page's idle cost is taken
// (from the probe's "type" to the first key), and from the first key on the floor runs one too.
const restUntilFirstKey = () => {
  resting = true;
  // The probe scrolls to the line, waits a second and then places the caret.
  if (sampling) setTimeout(() => globalThis.__dumpAndClearSamplingProfilerSamples(), 1000);
  window.addEventListener(
    'keydown',
    () => {
      if (sampling) globalThis.__dumpAndClearSamplingProfilerSamples();
      resting = false;
      beat = benchNow();
      heartbeat();
    },
    { capture: true, once: true },
  );
};

try {
  const library = () => !document.querySelector('[role="textbox"][aria-label="Drehbuch"]') && [...document.querySelectorAll('button')].some((button) => button.textContent.trim() === 'Neues Projekt');
  await until('the library', library);
  const created = await window.__QUILLHAVEN__.invoke('project_create', {
    input: {
      title: BENCH_CONTENT.meta.titlePage.title,
      kind: 'feature',
      logline: '',
      documents: [{ key: 'film', title: 'Drehbuch', contentJson: JSON.stringify(BENCH_CONTENT), contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } }],
      structure: { type: 'film', documentKey: 'film' },
    },
  });
  // --reopen: opened and left BENCH_REOPEN times, each moment noted for the runner to read the
  // web process's memory at, nothing typed.
  const note = async (step) => {
    benchStep(`${step} {}`);
    await benchSleep(1500);
  };
  const route = `#/project/${created.id}/${created.documents[0].id}`;
  const openedEditor = () => {
    const found = document.querySelector('[role="textbox"][aria-label="Drehbuch"]');
    return found?.querySelector(':scope [data-element]:not([data-window-empty])')?.textContent ? found : null;
  };
  if (BENCH_REOPEN > 0) {
    await note('library');
    for (let i = 0; i < BENCH_REOPEN; i += 1) {
      location.hash = route;
      await until('the editor with its lines', openedEditor);
      await benchSleep(2500);
      await note(`opened-${i}`);
      location.hash = '#/';
      await until('the library', library);
      // Past the 3 s after which the library closes a document its last user let go.
      await benchSleep(5000);
      await note(`closed-${i}`);
    }
    benchStep('done {}');
    return;
  }
  const openings = [];
  let editor = null;
  for (let i = 0; i < BENCH_OPENINGS; i += 1) {
    if (i > 0) {
      location.hash = '#/';
      await until('the library', library);
      await benchSleep(1000);
    }
    if (sampling && i === BENCH_OPENINGS - 1) globalThis.__enableSamplingProfiler();
    const start = benchNow();
    location.hash = `#/project/${created.id}/${created.documents[0].id}`;
    // The first page is there when a line of the editor is drawn with its text.
    editor = await until('the editor with its lines', () => {
      const found = document.querySelector('[role="textbox"][aria-label="Drehbuch"]');
      return found?.querySelector(':scope [data-element]:not([data-window-empty])')?.textContent ? found : null;
    });
    const painted = await benchFrame();
    // A long script is drawn in slices after its first page, the editor busy until the last stands.
    let whole = editor.getAttribute('aria-busy') === 'true' ? null : painted;
    // The profile of the last opening splits where its whole script stands: what follows it (the
    // panels' drawing with the registered session) apart from the slices.
    const profiled = sampling && i === BENCH_OPENINGS - 1;
    if (profiled && whole !== null) globalThis.__dumpAndClearSamplingProfilerSamples();
    const busy = new MutationObserver(() => {
      if (whole === null && editor.getAttribute('aria-busy') !== 'true') {
        whole = benchNow();
        if (profiled) globalThis.__dumpAndClearSamplingProfilerSamples();
      }
    });
    busy.observe(editor, { attributes: true, attributeFilter: ['aria-busy'] });
    await benchSleep(2500);
    busy.disconnect();
    openings.push({ start: Math.round(start), painted: Math.round(painted), whole: whole === null ? null : Math.round(whole) });
    if (sampling && i === BENCH_OPENINGS - 1) globalThis.__dumpAndClearSamplingProfilerSamples();
  }
  await BENCH_BEFORE?.(editor);
  const split = splitEditorTime(editor);
  if (BENCH_VARIANTS === null) restUntilFirstKey();
  else {
    // A/B phases: no timer chain, whose own cost would blur the figures at rest.
    beating = false;
    // After the probe's own set-up (a second and a half) has posted "type" with this start.
    BENCH_VARIANTS.start = benchNow() + 2500 + BENCH_VARIANTS.warm;
    switchVariants(editor, BENCH_VARIANTS);
  }
  const typed = await typingProbe(editor, BENCH_KEYS, BENCH_VARIANTS?.start);
  typed.split = split();
  if (sampling) {
    globalThis.__dumpAndClearSamplingProfilerSamples();
    globalThis.__disableSamplingProfiler();
  }
  beating = false;
  benchStep(`done ${JSON.stringify({ openings, stalls, ...typed })}`);
} catch (error) {
  beating = false;
  benchStep(`done ${JSON.stringify({ error: `${error} ${error?.stack ?? ""}` })}`);
}
