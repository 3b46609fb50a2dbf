// Sending from the real desktop window, run by the host as the body of an async function
// (QUILLHAVEN_TEST_SCRIPT): a script with a picture of several MB is sent for approval through the
// export menu, so its PDF goes out through the window's channel; desktop-aids-inner.sh checks the
// PDF the stand-in stored. Returns a JSON text.

const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, limit = 30000) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await sleep(50);
  }
}
const buttonNamed = (name) =>
  [...document.querySelectorAll('button, [role="button"]')].find((b) => squash(b.getAttribute('aria-label') || b.textContent) === name && !b.disabled);
const press = async (name) => (await until(`the button "${name}"`, () => buttonNamed(name))).click();
const menuItem = (name) => until(`the menu item "${name}"`, () => [...document.querySelectorAll('[role^="menuitem"]')].find((item) => squash(item.textContent).startsWith(name) && item.getAttribute('aria-disabled') !== 'true'));
function typeInto(input, text) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

await until('the library', () => document.querySelector('[data-testid="library-empty"], [data-testid="library-grid"]') || document.querySelector('main'));
const id = () => Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => 'abcdefghijklmnopqrstuvwxyz0123456789'[byte % 36]).join('');
const content = {
  formatVersion: 1,
  meta: { titlePage: { title: 'Pier', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
  elements: [
    { id: id(), type: 'scene_heading', content: [{ text: 'EXT. PIER – NACHT' }] },
    { id: id(), type: 'action', content: [{ text: 'Regen über dem Wasser.' }] },
  ],
};
const created = await window.__QUILLHAVEN__.invoke('project_create', {
  input: {
    title: 'Pier',
    kind: 'feature',
    logline: '',
    documents: [{ key: 'film', title: 'Pier', contentJson: JSON.stringify(content), contentVersion: 1, summary: { sceneCount: 1, wordCount: 0, pageEstimate: 0, characterCount: 0 } }],
    structure: { type: 'film', documentKey: 'film' },
  },
});

// Noise does not compress, so the picture keeps its size in the PDF.
const canvas = Object.assign(document.createElement('canvas'), { width: 1100, height: 1100 });
const paint = canvas.getContext('2d');
const noise = paint.createImageData(canvas.width, canvas.height);
for (let at = 0; at < noise.data.length; at += 65536) crypto.getRandomValues(noise.data.subarray(at, at + 65536));
for (let at = 3; at < noise.data.length; at += 4) noise.data[at] = 255;
paint.putImageData(noise, 0, 0);
const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
const pngBase64 = await new Promise((resolve) => {
  const reader = new FileReader();
  reader.onload = () => resolve(String(reader.result).split(',')[1]);
  reader.readAsDataURL(png);
});
const asset = await window.__QUILLHAVEN__.invoke('asset_put', { input: { projectId: created.id, mime: 'image/png', data: pngBase64 } });

location.hash = `#/project/${created.id}/${created.documents[0].id}`;
const editor = await until('the editor', () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]'));
await until('the scene in the editor', () => editor.querySelectorAll('[data-element]').length >= 2);
editor.editor.commands.insertContentAt(editor.editor.state.doc.content.size, { type: 'image', attrs: { asset: typeof asset === 'string' ? asset : asset.id, pixelWidth: 1100, pixelHeight: 1100 } });
await until('the picture in the editor', () => editor.querySelector('[data-element="image"] img')?.complete);

await press('Exportieren');
(await menuItem('Zur Freigabe senden')).click();
const email = await until('the address field', () => document.querySelector('[role="dialog"] input[name="recipient-email-1"]'));
typeInto(email, 'regie@example.org');
await press('Senden');
const status = await until(
  'the sent notice',
  () => [...document.querySelectorAll('[role="status"]')].map((node) => squash(node.textContent)).find((text) => text === 'An 1 Person zur Freigabe gesendet.'),
  90000,
);
return JSON.stringify({ pictureBytes: png.size, status });
