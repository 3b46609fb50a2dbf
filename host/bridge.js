// The page side of the command bridge, injected at document start into the app origin's top
// frame. The host appends the call "({key, transport})" to this expression.
(function (config) {
  "use strict";
  if (window.__QUILLHAVEN__) return;

  const handlers = new Map(); // event name -> Map(id -> handler)

  function post(text) {
    if (config.transport === "webkit") {
      return window.webkit.messageHandlers.quillhaven.postMessage(text);
    }
    return fetch("/__quillhaven/invoke", {
      method: "POST",
      headers: { "Content-Type": "text/plain;charset=UTF-8", "X-Quillhaven-Key": config.key },
      body: text,
      credentials: "same-origin",
    }).then((r) => r.text());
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
