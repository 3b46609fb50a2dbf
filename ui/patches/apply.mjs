/**
 * Applies the patches of this folder to the installed packages (npm's `postinstall`, and the
 * dependency installer after every run). A patch is a unified diff named `<package>+<version>.patch`
 * (a scoped package's slash written as `+`), its paths relative to the package's folder. Each hunk
 * is found by its text, not its line numbers; a hunk already applied is left as it is, so running
 * this again changes nothing. A package of another version, or a hunk found neither way, stops the
 * install: the patch has to be looked at again.
 */
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', 'node_modules');

/** The files of a unified diff, each with its hunks as the text before and after. */
export function parsePatch(text) {
  const files = [];
  let file = null;
  let hunk = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('--- ')) {
      hunk = null;
      continue;
    }
    if (line.startsWith('+++ ')) {
      file = { path: line.slice(4).replace(/^b\//, '').trim(), hunks: [] };
      files.push(file);
      continue;
    }
    if (line.startsWith('@@')) {
      if (file === null) throw new Error(`A hunk before its file: ${line}`);
      hunk = { before: [], after: [] };
      file.hunks.push(hunk);
      continue;
    }
    if (hunk === null || line.startsWith('\\')) continue;
    const body = line.slice(1);
    if (line.startsWith(' ')) {
      hunk.before.push(body);
      hunk.after.push(body);
    } else if (line.startsWith('-')) hunk.before.push(body);
    else if (line.startsWith('+')) hunk.after.push(body);
  }
  return files.map((entry) => ({
    path: entry.path,
    hunks: entry.hunks.map((h) => ({ before: `${h.before.join('\n')}\n`, after: `${h.after.join('\n')}\n` })),
  }));
}

/** `source` with `hunks` applied, and whether anything changed; throws where a hunk fits nowhere. */
export function applyHunks(source, hunks, where) {
  let text = source;
  for (const [i, { before, after }] of hunks.entries()) {
    const found = text.split(before).length - 1;
    if (found === 1) text = text.replace(before, () => after);
    else if (found === 0 && text.includes(after)) continue;
    else throw new Error(`${where}: hunk ${i + 1} ${found === 0 ? 'not found' : `found ${found} times`}`);
  }
  return { text, changed: text !== source };
}

/** The package and version a patch's file name names. */
export function patchTarget(fileName) {
  const match = /^(.+)\+([^+]+)\.patch$/.exec(fileName);
  if (match === null) throw new Error(`${fileName}: not named <package>+<version>.patch`);
  return { name: match[1].replace(/^(@[^+]+)\+/, '$1/'), version: match[2] };
}

/**
 * Applies every patch of `folder` to the packages in `installed`; the files changed. With `write`
 * false it only tells which files a patch would change.
 */
export function applyAll(folder = here, installed = modules, write = true) {
  const applied = [];
  for (const fileName of readdirSync(folder).filter((name) => name.endsWith('.patch')).sort()) {
    const { name, version } = patchTarget(fileName);
    const root = join(installed, name);
    const found = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;
    if (found !== version) throw new Error(`${fileName}: ${name} ${found} is installed, the patch is for ${version}`);
    for (const { path, hunks } of parsePatch(readFileSync(join(folder, fileName), 'utf8'))) {
      const target = join(root, path);
      const { text, changed } = applyHunks(readFileSync(target, 'utf8'), hunks, `${fileName}, ${path}`);
      if (changed) {
        if (write) writeFileSync(target, text);
        applied.push(`${name}/${path}`);
      }
    }
  }
  return applied;
}

if (process.argv[1] !== undefined && fileURLToPath(import.meta.url) === process.argv[1]) {
  try {
    for (const path of applyAll()) console.log(`patched ${path}`);
  } catch (error) {
    console.error(`patches: ${error instanceof Error ? error.message : String(error)}`);
    process.exit(1);
  }
}
