// Writes the Yjs byte fixtures that the C++ document tests and benchmarks read, so that those
// need no node at test time. Run once after changing it: npm ci && npm run generate.
// Output is deterministic (fixed client ids), so a re-run leaves the files unchanged.
import { mkdirSync, writeFileSync } from 'node:fs'
import * as Y from 'yjs'

const out = new URL('./data/', import.meta.url)
mkdirSync(out, { recursive: true })
const write = (name, bytes) => writeFileSync(new URL(name, out), bytes)

// Three edits of a screenplay's shared text, each captured as the update it emits.
const doc = new Y.Doc()
doc.clientID = 1
const updates = []
doc.on('update', (update) => updates.push(update))
const fragment = doc.getXmlFragment('screenplay')
const meta = doc.getMap('meta')
doc.transact(() => {
  const heading = new Y.XmlElement('sceneHeading')
  heading.insert(0, [new Y.XmlText('INT. KÜCHE – NACHT')])
  fragment.insert(0, [heading])
})
doc.transact(() => {
  const action = new Y.XmlElement('action')
  action.insert(0, [new Y.XmlText('Anna sitzt am Tisch.')])
  fragment.insert(1, [action])
})
doc.transact(() => meta.set('title', 'Pilot'))
updates.forEach((u, i) => write(`update-${i + 1}.bin`, u))
// The merged state of all three: what the persistence client compacts to.
write('state.bin', Y.encodeStateAsUpdate(doc))

// A second peer's merge of the same updates must give the same document: proves the files
// are real, self-contained Yjs updates.
const check = new Y.Doc()
updates.forEach((u) => Y.applyUpdate(check, u))
if (check.getMap('meta').get('title') !== 'Pilot' || check.getXmlFragment('screenplay').length !== 2) {
  throw new Error('fixture updates do not merge back')
}

// 1,000 small updates of typing, one character each, as a length-prefixed stream
// (4-byte little-endian length, then the bytes): the append benchmark's input.
const typing = new Y.Doc()
typing.clientID = 2
const small = []
typing.on('update', (update) => small.push(update))
const text = typing.getText('typing')
for (let i = 0; i < 1000; i++) text.insert(i, String.fromCharCode(97 + (i % 26)))
const total = small.reduce((n, u) => n + 4 + u.length, 0)
const stream = Buffer.alloc(total)
let at = 0
for (const u of small) {
  stream.writeUInt32LE(u.length, at)
  Buffer.from(u).copy(stream, at + 4)
  at += 4 + u.length
}
write('typing-1000.bin', stream)
// The whole state of a 30-page screenplay (one scene per page: heading, action, seven
// exchanges, transition), as one update: the download benchmark's state of every episode.
const long = new Y.Doc()
long.clientID = 3
const pages = long.getXmlFragment('screenplay')
const block = (type, text) => {
  const element = new Y.XmlElement(type)
  element.insert(0, [new Y.XmlText(text)])
  return element
}
long.transact(() => {
  for (let scene = 1; scene <= 30; scene++) {
    const elements = [
      block('sceneHeading', `INT. WOHNUNG VON ANNA – KÜCHE – NACHT ${scene}`),
      block('action', 'Anna steht am Fenster und sieht hinaus auf die nasse Straße. Ein Wagen hält, die ' +
        'Scheinwerfer gehen aus. Sie zieht den Vorhang zu und dreht sich zum Tisch um. Auf dem Tisch liegt ein Brief, ungeöffnet.'),
    ]
    for (let line = 0; line < 7; line++) {
      elements.push(block('character', line % 2 ? 'MARKUS' : 'ANNA'))
      elements.push(block('dialogue', 'Du hast gesagt, du kommst um acht. Jetzt ist es fast elf, und ich habe ' +
        'dreimal angerufen. Was soll ich davon halten?'))
    }
    elements.push(block('transition', 'SCHNITT AUF:'))
    pages.insert(pages.length, elements)
  }
})
const longState = Y.encodeStateAsUpdate(long)
write('screenplay-30-pages.bin', longState)

// Two writers' merged state with every kind of content, multi-byte text and deletions, and what
// the back end's scan of it must find (the state vector, the deletions alone and the image ids),
// as Yjs reads them.
const mixed = new Y.Doc()
mixed.clientID = 7
const imageId = 'ab'.repeat(32)
mixed.transact(() => {
  const scenes = mixed.getXmlFragment('screenplay')
  const heading = new Y.XmlElement('sceneHeading')
  heading.setAttribute('id', 'h1')
  heading.insert(0, [new Y.XmlText('AUSSEN. STRAẞE – NACHT 🌙')])
  const image = new Y.XmlElement('image')
  image.setAttribute('asset', imageId)
  image.setAttribute('size', { width: 40, height: 30.5, shown: true, none: null })
  scenes.insert(0, [heading, image])
  const text = mixed.getText('notes')
  text.insert(0, 'fett und 😀 kursiv', { bold: true })
  text.insertEmbed(4, { picture: 1 })
  mixed.getMap('meta').set('bytes', new Uint8Array([1, 2, 250]))
  mixed.getArray('list').insert(0, [1, 'zwei', [3, { vier: 4 }], -(2 ** 40), 1.5, false])
})
const other = new Y.Doc()
other.clientID = 8
Y.applyUpdate(other, Y.encodeStateAsUpdate(mixed))
other.transact(() => {
  other.getText('notes').delete(2, 5)
  other.getXmlFragment('screenplay').get(0).get(0).delete(0, 7)
  other.getMap('meta').set('title', 'Überall')
})
Y.applyUpdate(mixed, Y.encodeStateAsUpdate(other))
mixed.getText('notes').insert(0, 'Ä')
const mixedState = Y.encodeStateAsUpdate(mixed)
write('mixed-state.bin', mixedState)
const mixedVector = Y.decodeStateVector(Y.encodeStateVectorFromUpdate(mixedState))
const mixedHead = {
  vector: [...mixedVector].sort((a, b) => a[0] - b[0]),
  deletions: Buffer.from(Y.diffUpdate(mixedState, Y.encodeStateVectorFromUpdate(mixedState))).toString('base64'),
  // Runs of exactly 64 lower-case hexadecimal bytes, read one character per byte.
  imageIds: [...new Set(Buffer.from(mixedState).toString('latin1').match(/(?<![0-9a-f])[0-9a-f]{64}(?![0-9a-f])/g))],
}
if (!mixedHead.imageIds.includes(imageId)) throw new Error('the image id is not in the mixed state')
write('mixed-state-head.json', JSON.stringify(mixedHead) + '\n')

console.log(`wrote ${updates.length} updates, a state, ${small.length} typing updates (${total} bytes) and a 30-page state (${longState.length} bytes)`)
