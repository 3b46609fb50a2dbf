// The page side of the command bridge, injected at document start into the app origin's top
// frame. The host appends the call "({key, transport})" to this expression.
(function (config) {
  "use strict";
  if (window.__QUILLHAVEN__) return;

  const handlers = new Map(); // event name -> Map(id -> handler)

  function send(body) {
    return fetch("/__quillhaven/invoke", {
      method: "POST",
      headers: { "Content-Type": "text/plain;charset=UTF-8", "X-Quillhaven-Key": config.key },
      body: body,
      credentials: "same-origin",
    }).then((r) => r.text());
  }

  // A call's text longer than this goes as a Blob made one slice per task: handing fetch a text
  // of megabytes (a peer's update on its way into the file) holds the page's thread for hundreds
  // of ms, a Blob of slices a few ms per slice.
  const SLICE_UNITS = 262144;

  // Yields to the page's other tasks; unlike a timer, not slowed down in a hidden page.
  function nextTask() {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  }

  async function blobOf(text) {
    const parts = [];
    for (let at = 0; at < text.length; ) {
      let end = Math.min(text.length, at + SLICE_UNITS);
      // A slice never ends between the two halves of a surrogate pair.
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
      parts.push(new Blob([text.slice(at, end)]));
      at = end;
      await nextTask();
    }
    return new Blob(parts);
  }

  // Calls reach the host in the order they were made: while a large body is being made, the calls
  // after it wait for it to go out first.
  let queued = null;

  // The desktop window's calls: the host acknowledges each message at once, with null, or with
  // the reply text when it refuses the message outright; the reply of an acknowledged call comes
  // later through __QUILLHAVEN_REPLY__ under the call's id, however long the call takes. The ids
  // of one page start at a random number, apart from those of the page before it.
  const waiting = new Map(); // call id -> resolve(reply text)
  let nextId = 1 + Math.floor(Math.random() * 2 ** 40);

  function answered(id, replyText) {
    const resolve = waiting.get(id);
    if (!resolve) return;
    waiting.delete(id);
    resolve(replyText);
  }

  function postMessage(text) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, resolve);
      let acknowledged;
      try {
        acknowledged = window.webkit.messageHandlers.quillhaven.postMessage(id + " " + config.key + "\n" + text);
      } catch (e) {
        waiting.delete(id);
        reject(e);
        return;
      }
      Promise.resolve(acknowledged).then(
        (ack) => {
          if (typeof ack === "string") answered(id, ack);
        },
        (e) => {
          if (waiting.delete(id)) reject(e);
        },
      );
    });
  }

  function post(text) {
    if (config.transport === "webkit") return postMessage(text);
    if (text.length <= SLICE_UNITS && queued === null) return send(text);
    const body = text.length > SLICE_UNITS ? blobOf(text) : text;
    const sent = (queued ?? Promise.resolve()).then(() => body).then((made) => ({ reply: send(made) }));
    const turn = sent.then(() => undefined, () => undefined);
    queued = turn;
    turn.then(() => {
      if (queued === turn) queued = null;
    });
    return sent.then((out) => out.reply);
  }

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key: config.key });
    } catch (e) {
      return Promise.reject("invalid args for command " + cmd + ": " + e);
    }
    return post(text).then((replyText) => {
      const reply = JSON.parse(replyText);
      if (reply.ok) return reply.data;
      throw reply.error;
    });
  }

  function dispatch(message) {
    const map = handlers.get(message.event);
    if (!map) return;
    for (const handler of Array.from(map.values())) {
      try {
        handler(message.payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  async function listen(event, handler) {
    const id = await invoke("plugin:event|listen", { event });
    if (!handlers.has(event)) handlers.set(event, new Map());
    handlers.get(event).set(id, handler);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const map = handlers.get(event);
      if (map) {
        map.delete(id);
        if (map.size === 0) handlers.delete(event);
      }
      invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
    };
  }

  const CLOSE_REQUESTED = "window://close-requested";

  const currentWindow = {
    label: "main",
    show: () => invoke("plugin:window|show", {}),
    setFocus: () => invoke("plugin:window|set_focus", {}),
    unminimize: () => invoke("plugin:window|unminimize", {}),
    setTitle: (title) => invoke("plugin:window|set_title", { value: title }),
    setTheme: (theme) => invoke("plugin:window|set_theme", { value: theme ?? null }),
    theme: () => invoke("plugin:window|theme", {}),
    isVisible: () => invoke("plugin:window|is_visible", {}),
    destroy: () => invoke("plugin:window|destroy", {}),
    // The handler gets an object with preventDefault(); unless it calls it, the window is
    // destroyed once the handler's promise settles.
    onCloseRequested: (handler) =>
      listen(CLOSE_REQUESTED, async () => {
        let prevented = false;
        const closeEvent = { preventDefault: () => { prevented = true; } };
        try {
          await handler(closeEvent);
        } catch (e) {
          prevented = true;
          console.error(e);
        }
        if (!prevented) await currentWindow.destroy();
      }),
  };

  // Links meant for a new window, or clicked with Ctrl or Shift, open in the default handler.
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest("a") : null;
    if (!link || !link.href) return;
    const url = new URL(link.href, location.href);
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    if (link.target === "_blank" || e.ctrlKey || e.shiftKey) {
      e.preventDefault();
      invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
    }
  });

  Object.defineProperty(window, "__QUILLHAVEN_EVENT__", { value: dispatch, enumerable: false });
  if (config.transport === "webkit") {
    Object.defineProperty(window, "__QUILLHAVEN_REPLY__", { value: answered, enumerable: false });
  }
  Object.defineProperty(window, "__QUILLHAVEN__", {
    value: Object.freeze({ isDesktopHost: true, invoke, listen, window: Object.freeze(currentWindow) }),
    enumerable: false,
  });

  if (config.transport === "http") {
    // Events arrive by long polling; each answer names the last event it carried.
    (async function poll(after) {
      for (;;) {
        try {
          const r = await fetch("/__quillhaven/events?after=" + after, {
            headers: { "X-Quillhaven-Key": config.key },
            credentials: "same-origin",
          });
          const batch = await r.json();
          for (const e of batch.events) dispatch(e);
          after = batch.last;
        } catch {
          await new Promise((r) => setTimeout(r, 500));
        }
      }
    })(0);
  }
})
