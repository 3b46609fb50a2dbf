// Where the stand-in keeps what outlives a restart. With a state file F:
//
//   F                      the index (accounts, tokens, teams, projects) as JSON, replaced
//                          atomically (a temporary file, then a rename) on every change
//   <F without .json>-data/documents/<name in base64url>   the Yjs state of one document
//   <F without .json>-data/images/<SHA-256>                one image's bytes
//
// Without a state file everything stays in memory.

import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const dataDirOf = (stateFile) => (stateFile.endsWith('.json') ? stateFile.slice(0, -5) : stateFile) + '-data';

const nameToFile = (name) => Buffer.from(name, 'utf8').toString('base64url');
const fileToName = (file) => Buffer.from(file, 'base64url').toString('utf8');

let sequence = 0;
function writeAtomically(path, data) {
  const temporary = `${path}.tmp-${process.pid}-${++sequence}`;
  writeFileSync(temporary, data);
  renameSync(temporary, path);
}

export function createStore(stateFile) {
  const documents = new Map(); // name -> Uint8Array (memory only)
  const images = new Map();    // sha256 -> Buffer (memory only)
  const sizes = new Map();     // document name -> stored bytes
  const data = stateFile ? dataDirOf(stateFile) : null;
  const documentDir = data && join(data, 'documents');
  const imageDir = data && join(data, 'images');

  if (data) {
    mkdirSync(dirname(stateFile), { recursive: true });
    mkdirSync(documentDir, { recursive: true });
    mkdirSync(imageDir, { recursive: true });
    for (const file of readdirSync(documentDir)) {
      if (file.includes('.tmp-')) rmSync(join(documentDir, file), { force: true });
      else sizes.set(fileToName(file), readFileSync(join(documentDir, file)).length);
    }
    for (const file of readdirSync(imageDir)) if (file.includes('.tmp-')) rmSync(join(imageDir, file), { force: true });
  }

  return {
    stateFile,
    saveIndex(index) {
      if (stateFile) writeAtomically(stateFile, JSON.stringify(index, null, 2));
    },

    loadDocument(name) {
      if (!data) return documents.get(name) ?? null;
      const path = join(documentDir, nameToFile(name));
      return existsSync(path) ? new Uint8Array(readFileSync(path)) : null;
    },
    storeDocument(name, state) {
      sizes.set(name, state.length);
      if (!data) documents.set(name, state);
      else writeAtomically(join(documentDir, nameToFile(name)), state);
    },
    documentBytes(prefix) {
      let bytes = 0;
      for (const [name, size] of sizes) if (name.startsWith(prefix)) bytes += size;
      return bytes;
    },

    hasImage(id) {
      return data ? existsSync(join(imageDir, id)) : images.has(id);
    },
    loadImage(id) {
      if (!data) return images.get(id) ?? null;
      const path = join(imageDir, id);
      return existsSync(path) ? readFileSync(path) : null;
    },
    storeImage(bytes) {
      const id = createHash('sha256').update(bytes).digest('hex');
      if (data) writeAtomically(join(imageDir, id), bytes);
      else images.set(id, Buffer.from(bytes));
      return id;
    },
    removeImage(id) {
      if (data) rmSync(join(imageDir, id), { force: true });
      else images.delete(id);
    },

    // Forgets a project's documents; its images go unless `imageInUse(id)` keeps them.
    removeProject(project, imageInUse = () => false) {
      const prefix = `${project.id}/`;
      for (const name of [...sizes.keys()]) {
        if (!name.startsWith(prefix)) continue;
        sizes.delete(name);
        documents.delete(name);
        if (data) rmSync(join(documentDir, nameToFile(name)), { force: true });
      }
      for (const id of Object.keys(project.assets ?? {})) if (!imageInUse(id)) this.removeImage(id);
    },
  };
}
