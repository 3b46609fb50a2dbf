// The areas' order rule, read from a README and run by ESLint over a small tree of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { ESLint } from 'eslint';
import tseslint from 'typescript-eslint';
import layering, { orderFault, readFloors } from './layering.mjs';

const readme = `# ui

Some text.

## The areas' order

Bottom to top:

1. \`i18n\`
2. \`shell\`
3. \`editor\`, \`boards\`
4. \`app\`

## Linting
1. \`notAnArea\`
`;

test('the floors are read from their section only', () => {
  const floors = readFloors(readme);
  assert.deepEqual([...floors], [['i18n', 1], ['shell', 2], ['editor', 3], ['boards', 3], ['app', 4]]);
  assert.throws(() => readFloors('# ui\n'), /no section/);
  assert.throws(() => readFloors("## The areas' order\n1. `a`\n2. `a`\n"), /two floors/);
});

test('an import runs downhill or is named with both areas', () => {
  const floors = readFloors(readme);
  const cases = [
    ['app', 'editor', null],
    ['editor', 'shell', null],
    ['editor', 'editor', null],
    ['editor', 'unknown', null],
    ['shell', 'editor', /ui\/shell \(floor 2\) imports ui\/editor, which stands above it \(floor 3\)/],
    ['editor', 'boards', /ui\/editor and ui\/boards stand on one floor/],
    ['boards', 'editor', /ui\/boards and ui\/editor stand on one floor/],
    ['i18n', 'app', /floor 1\) imports ui\/app/],
  ];
  for (const [from, to, expected] of cases) {
    const fault = orderFault(floors, from, to);
    if (expected === null) assert.equal(fault, null, `${from} → ${to}`);
    else assert.match(fault ?? '', expected, `${from} → ${to}`);
  }
});

test('ESLint reports the imports against the order, tests and unlisted areas apart', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qh-layering-'));
  const write = (relative, text) => {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), text);
  };
  write('README.md', readme);
  write('shell/frame.ts', "import type { View } from '../editor/view';\nexport const frame = 1;\n");
  write('shell/frame.test.ts', "import { view } from '../editor/view';\nexport const t = view;\n");
  write('editor/view.ts', "import { frame } from '../shell/frame';\nexport const view = () => import('../boards/board');\nexport type View = typeof frame;\n");
  write('boards/board.ts', "export const board = 1;\n");
  write('app/root.ts', "export { view } from '../editor/view';\nexport * from '../boards/board';\n");
  write('stray/thing.ts', "import { frame } from '../shell/frame';\nexport const thing = frame;\n");
  write('main.ts', "import '../elsewhere/outside';\n");
  const eslint = new ESLint({
    cwd: root,
    overrideConfigFile: true,
    overrideConfig: [{ files: ['**/*.ts'], languageOptions: { parser: tseslint.parser }, plugins: { layering }, rules: { 'layering/area-order': 'error' } }],
  });
  const results = await eslint.lintFiles(['.']);
  const messages = Object.fromEntries(results.map((result) => [path.relative(root, result.filePath), result.messages.map((each) => each.message)]));
  assert.equal(messages['shell/frame.ts'].length, 1);
  assert.match(messages['shell/frame.ts'][0], /ui\/shell \(floor 2\) imports ui\/editor/);
  assert.equal(messages['editor/view.ts'].length, 1);
  assert.match(messages['editor/view.ts'][0], /ui\/editor and ui\/boards stand on one floor/);
  assert.deepEqual(messages['shell/frame.test.ts'], []);
  assert.deepEqual(messages['app/root.ts'], []);
  assert.deepEqual(messages['main.ts'], []);
  assert.equal(messages['stray/thing.ts'].length, 1);
  assert.match(messages['stray/thing.ts'][0], /ui\/stray is not in the areas' order/);
  fs.rmSync(root, { recursive: true, force: true });
});
