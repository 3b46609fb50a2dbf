// The rules that keep ui/'s imports downhill. No circle: the import graph of the interface's source
// (tests, test support and the bench page left out) is read once per run, and a file that lies on
// a circle gets an error at each import that leads around it, naming the circle. The areas' order:
// ui/README.md lists the areas floor by floor, bottom to top, and an area imports only areas on the
// floors below its own.
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const sourceFile = /\.(ts|tsx)$/;
const leftOut = (relative) =>
  /\.test\.tsx?$|\.d\.ts$/.test(relative) || /(^|\/)testing\//.test(relative) || /(^|\/)testSupport\.tsx?$/.test(relative) || /^bench\//.test(relative);

function sourcesUnder(root) {
  const files = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      if (entry.name === 'node_modules' || entry.name === 'dist') continue;
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (sourceFile.test(entry.name) && !leftOut(path.relative(root, full))) files.push(full);
    }
  };
  walk(root);
  return files;
}

function resolveFrom(file, specifier, known) {
  if (!specifier.startsWith('.')) return null;
  const base = path.resolve(path.dirname(file), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts'), path.join(base, 'index.tsx')]) if (known.has(candidate)) return candidate;
  return null;
}

/** Every file's imports (static, re-exports, type-only and dynamic ones), and the circles among them. */
function readGraph(root) {
  const files = sourcesUnder(root);
  const known = new Set(files);
  const edges = new Map();
  for (const file of files) {
    const { importedFiles } = ts.preProcessFile(fs.readFileSync(file, 'utf8'), true, true);
    edges.set(file, new Set(importedFiles.map((entry) => resolveFrom(file, entry.fileName, known)).filter((target) => target !== null)));
  }
  // Tarjan's strongly connected components, iteratively.
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const component = new Map();
  let next = 0;
  for (const start of files) {
    if (index.has(start)) continue;
    const work = [[start, [...edges.get(start)], 0]];
    index.set(start, next);
    low.set(start, next++);
    stack.push(start);
    onStack.add(start);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [node, targets] = frame;
      if (frame[2] < targets.length) {
        const target = targets[frame[2]++];
        if (!index.has(target)) {
          index.set(target, next);
          low.set(target, next++);
          stack.push(target);
          onStack.add(target);
          work.push([target, [...edges.get(target)], 0]);
        } else if (onStack.has(target)) low.set(node, Math.min(low.get(node), index.get(target)));
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) === index.get(node)) {
        const members = new Set();
        let member;
        do {
          member = stack.pop();
          onStack.delete(member);
          members.add(member);
        } while (member !== node);
        if (members.size > 1 || edges.get(node).has(node)) for (const each of members) component.set(each, members);
      }
    }
  }
  return { edges, component, known };
}

/** The shortest way from `from` back to `to` inside one circle. */
function wayBack(graph, from, to, members) {
  const previous = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const node = queue.shift();
    if (node === to) break;
    for (const target of graph.edges.get(node)) {
      if (!members.has(target) || previous.has(target)) continue;
      previous.set(target, node);
      queue.push(target);
    }
  }
  const way = [];
  for (let node = to; node !== null && node !== undefined; node = previous.get(node)) way.unshift(node);
  return way;
}

/** The visitors that hand every import's specifier to `check`: static, re-exports, type-only and dynamic ones. */
function importVisitors(check) {
  return {
      ImportDeclaration: (node) => check(node, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node, node.source.value),
      ExportAllDeclaration: (node) => check(node, node.source.value),
      ImportExpression: (node) => node.source.type === 'Literal' && check(node, node.source.value),
      TSImportType: (node) => {
        const literal = node.argument?.literal ?? node.argument;
        if (literal?.type === 'Literal') check(node, literal.value);
      },
  };
}

const graphs = new Map();

export const noImportCircle = {
  meta: { type: 'problem', schema: [], docs: { description: 'An import of ui/ that leads back to the importing file.' } },
  create(context) {
    const root = context.cwd;
    const file = context.filename;
    if (leftOut(path.relative(root, file))) return {};
    if (!graphs.has(root)) graphs.set(root, readGraph(root));
    const graph = graphs.get(root);
    const members = graph.component.get(file);
    if (!members) return {};
    const check = (node, specifier) => {
      if (typeof specifier !== 'string') return;
      const target = resolveFrom(file, specifier, graph.known);
      if (target === null || !members.has(target)) return;
      const circle = [file, ...wayBack(graph, target, file, members)].map((each) => path.relative(root, each));
      context.report({ node, message: `This import closes an import circle: ${circle.join(' → ')}. Move what both sides need down to the area that owns it, or fill a slot from ui/app.` });
    };
    return importVisitors(check);
  },
};

/** The areas' floors from the README's section "The areas' order": one numbered line per floor, its areas in backticks. */
export function readFloors(text) {
  const start = text.search(/^## The areas' order$/m);
  if (start < 0) throw new Error(`ui/README.md has no section "## The areas' order"`);
  const section = text.slice(start).split(/\n(?=## )/)[0];
  const floors = new Map();
  let floor = 0;
  for (const line of section.split('\n')) {
    if (!/^\d+\.\s/.test(line)) continue;
    floor += 1;
    for (const [, area] of line.matchAll(/`([\w-]+)`/g)) {
      if (floors.has(area)) throw new Error(`ui/README.md names the area ${area} on two floors`);
      floors.set(area, floor);
    }
  }
  if (floors.size === 0) throw new Error(`ui/README.md's section "The areas' order" names no floor`);
  return floors;
}

/** The area a path relative to ui/ lies in, or null for a file at the top (the entry, the build's setup). */
export function areaOf(relative) {
  const parts = relative.split(path.sep).join('/').split('/');
  return parts.length > 1 && parts[0] !== '..' ? parts[0] : null;
}

/** Why an import from area `from` to area `to` runs against the order, or null when it runs downhill. */
export function orderFault(floors, from, to) {
  if (from === to || !floors.has(from) || !floors.has(to)) return null;
  const [own, other] = [floors.get(from), floors.get(to)];
  if (other < own) return null;
  const mend = 'move what it needs down to the area that owns it, or have ui/app fill a slot';
  if (other === own) return `ui/${from} and ui/${to} stand on one floor of the areas' order (ui/README.md) and do not import each other: ${mend}.`;
  return `ui/${from} (floor ${own}) imports ui/${to}, which stands above it (floor ${other}) in the areas' order (ui/README.md): ${mend}.`;
}

const orders = new Map();

export const areaOrder = {
  meta: { type: 'problem', schema: [], docs: { description: "An import of ui/ that runs against the areas' order in ui/README.md." } },
  create(context) {
    const root = context.cwd;
    const relative = path.relative(root, context.filename);
    const area = areaOf(relative);
    if (area === null || leftOut(relative)) return {};
    if (!orders.has(root)) orders.set(root, readFloors(fs.readFileSync(path.join(root, 'README.md'), 'utf8')));
    const floors = orders.get(root);
    const check = (node, specifier) => {
      if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
      const target = areaOf(path.relative(root, path.resolve(path.dirname(context.filename), specifier)));
      const fault = target === null ? null : orderFault(floors, area, target);
      if (fault) context.report({ node, message: fault });
    };
    return {
      ...importVisitors(check),
      Program: (node) => {
        if (!floors.has(area)) context.report({ node, message: `ui/${area} is not in the areas' order of ui/README.md: add it to the floor it belongs on.` });
      },
    };
  },
};

export default { rules: { 'no-import-circle': noImportCircle, 'area-order': areaOrder } };
