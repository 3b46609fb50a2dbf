// Stand-in page embedded while the interface's build folder is absent: it proves the asset
// scheme, the policy and the bridge, then shows the window the way the interface does.
const root = document.getElementById("root");
const host = window.__QUILLHAVEN__;

function line(text) {
  const p = document.createElement("p");
  p.textContent = text;
  root.append(p);
}

document.addEventListener("securitypolicyviolation", (e) => {
  host?.invoke("plugin:event|emit", { event: "placeholder://csp-violation", payload: { directive: e.violatedDirective } });
});

async function start() {
  const title = document.createElement("h1");
  title.textContent = "Quillhaven";
  root.append(title);
  if (!host) {
    line("Kein Desktop-Host.");
    return;
  }
  try {
    line("Version: " + (await host.invoke("plugin:app|version", {})));
  } catch (e) {
    line("Fehler: " + JSON.stringify(e));
  }
  try {
    const info = await host.invoke("app_info", {});
    line("app_info: " + JSON.stringify(info));
  } catch (e) {
    line("app_info: " + JSON.stringify(e));
  }
  try {
    // Code from text is refused by the policy; the violation event reports it.
    new Function("return 1")();
  } catch {
    /* expected */
  }
  const badge = document.createElement("div");
  badge.className = "badge";
  badge.textContent = "Bereit";
  root.append(badge);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await host.invoke("plugin:window|show", {});
  await host.invoke("plugin:window|set_focus", {});
}

start();
