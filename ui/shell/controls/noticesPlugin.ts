/**
 * Build step: the notices text of the bundled software, offered to the page as the virtual module
 * "virtual:quillhaven-notices" (a default export of one text). It lists the packages that the
 * interface ships (the production dependency closure of ui/package.json, fonts included) and the
 * system libraries the back end links, each with version, licence, authors and licence text; a
 * text seen before is referred to instead of repeated. Runs in Node at build time only.
 */
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';

export const noticesModuleId = 'virtual:quillhaven-notices';
const resolvedId = `\0${noticesModuleId}`;

/** The system libraries the back end links, by their Debian package names. */
export const backEndPackages = [
  'libsqlite3-0',
  'nlohmann-json3-dev',
  'libsodium23',
  'zlib1g',
  'libbrotli1',
  'libcurl4',
  'libsecret-1-0',
  'libglib2.0-0',
  'libgtk-3-0',
  'libsoup-3.0-0',
  'libjavascriptcoregtk-4.1-0',
  'libwebkit2gtk-4.1-0',
] as const;

export type NoticeEntry = { name: string; version: string; license: string; authors: string; text: string | null };

type PackageJson = {
  name?: string;
  version?: string;
  license?: unknown;
  licenses?: unknown;
  author?: unknown;
  contributors?: unknown;
  dependencies?: Record<string, string>;
  optionalDependencies?: Record<string, string>;
};

const readJson = (file: string): PackageJson => JSON.parse(readFileSync(file, 'utf8')) as PackageJson;

function personName(person: unknown): string | null {
  if (typeof person === 'string') return person.replace(/\s*[<(].*$/, '').trim() || null;
  if (person && typeof person === 'object' && typeof (person as { name?: unknown }).name === 'string') {
    return (person as { name: string }).name;
  }
  return null;
}

function licenseOf(json: PackageJson): string {
  if (typeof json.license === 'string') return json.license;
  if (json.license && typeof json.license === 'object') return String((json.license as { type?: unknown }).type ?? 'UNKNOWN');
  if (Array.isArray(json.licenses)) {
    return json.licenses.map((entry) => String((entry as { type?: unknown }).type ?? entry)).join(' OR ');
  }
  return 'UNKNOWN';
}

function licenseText(dir: string): string | null {
  const file = readdirSync(dir)
    .filter((name) => /^(licen[cs]e|copying|notice)([.-].*)?$/i.test(name))
    .sort()[0];
  return file ? readFileSync(join(dir, file), 'utf8').trim() : null;
}

/** Where Node would find a dependency of the package in `from`. */
function resolvePackageDir(name: string, from: string, root: string): string | null {
  let dir = from;
  for (;;) {
    const candidate = join(dir, 'node_modules', name);
    if (existsSync(join(candidate, 'package.json'))) return candidate;
    if (dir === root || dirname(dir) === dir) return null;
    dir = dirname(dir);
  }
}

/** The production dependency closure of the package in `root`, sorted by name and version. */
export function interfacePackages(root: string): NoticeEntry[] {
  const seen = new Map<string, NoticeEntry>();
  const queue: { name: string; from: string }[] = Object.keys(readJson(join(root, 'package.json')).dependencies ?? {}).map(
    (name) => ({ name, from: root }),
  );
  while (queue.length > 0) {
    const { name, from } = queue.shift() as { name: string; from: string };
    const dir = resolvePackageDir(name, from, root);
    if (!dir || seen.has(dir)) continue;
    const json = readJson(join(dir, 'package.json'));
    const authors = [json.author, ...(Array.isArray(json.contributors) ? json.contributors : [])]
      .map(personName)
      .filter((person): person is string => person !== null);
    seen.set(dir, {
      name: json.name ?? name,
      version: json.version ?? '',
      license: licenseOf(json),
      authors: [...new Set(authors)].join(', '),
      text: licenseText(dir),
    });
    for (const dependency of Object.keys({ ...json.dependencies, ...json.optionalDependencies })) {
      queue.push({ name: dependency, from: dir });
    }
  }
  const byKey = new Map([...seen.values()].map((entry) => [`${entry.name}@${entry.version}`, entry]));
  return [...byKey.values()].sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
}

function debianVersion(name: string): string {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Version}', name], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

/** The system libraries with the Debian copyright file as their licence text. */
export function backEndLibraries(docRoot = '/usr/share/doc'): NoticeEntry[] {
  return backEndPackages.map((name) => {
    const file = join(docRoot, name, 'copyright');
    const text = existsSync(file) ? readFileSync(file, 'utf8').trim() : null;
    const licenses = text ? [...new Set([...text.matchAll(/^License:\s*(\S.*)$/gm)].map((m) => (m[1] as string).trim()))] : [];
    return {
      name,
      version: debianVersion(name),
      license: licenses.length > 0 ? licenses.slice(0, 4).join(' AND ') : 'see the copyright notice',
      authors: '',
      text,
    };
  });
}

const rule = '='.repeat(78);

function section(title: string, entries: NoticeEntry[], earlier: Map<string, string>): string {
  const blocks = entries.map((entry) => {
    const lines = [`--- ${entry.name} ${entry.version} · ${entry.license}`];
    if (entry.authors) lines.push(entry.authors);
    if (entry.text === null) {
      lines.push(
        'This package ships no license text; the standard text of its license applies (https://spdx.org/licenses/).',
      );
    } else if (earlier.has(entry.text)) {
      lines.push(`(License text as for ${earlier.get(entry.text)}.)`);
    } else {
      earlier.set(entry.text, `${entry.name} ${entry.version}`);
      lines.push('', entry.text);
    }
    return lines.join('\n');
  });
  return [rule, `${title} (${entries.length})`, rule, '', blocks.join('\n\n\n')].join('\n');
}

export function noticesText(ui: NoticeEntry[], backEnd: NoticeEntry[], generatedOn: string): string {
  const earlier = new Map<string, string>();
  return [
    'Quillhaven – third-party software / Software von Dritten',
    '',
    'Quillhaven uses the following open source software. Their licenses and notices follow.',
    'Quillhaven verwendet die folgende Open-Source-Software. Ihre Lizenzen und Hinweise folgen.',
    `Generated on ${generatedOn} by the notices build step (ui/shell/controls/noticesPlugin.ts).`,
    '',
    section('Packages of the user interface', ui, earlier),
    '',
    '',
    section('Packages of the back end', backEnd, earlier),
    '',
  ].join('\n');
}

export function noticesPlugin(root: string): Plugin {
  return {
    name: 'quillhaven-notices',
    resolveId: (id) => (id === noticesModuleId ? resolvedId : null),
    load(id) {
      if (id !== resolvedId) return null;
      const text = noticesText(interfacePackages(root), backEndLibraries(), new Date().toISOString().slice(0, 10));
      return `export default ${JSON.stringify(text)};`;
    },
  };
}
