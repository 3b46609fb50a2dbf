// ESLint over ui/ (run with ui/ as the working folder): the JavaScript and TypeScript
// recommendations without type information, the React hooks rules, and the direction of the
// imports: no circle, and the areas' order of ui/README.md, the frame at its foot and the
// composition root at its top.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import layering from './layering.mjs';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx,mjs,js}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true }],
      // Text cleaning (file names, XML, passwords) matches control, combining and joining
      // characters one by one on purpose.
      'no-control-regex': 'off',
      'no-misleading-character-class': 'off',
      // An area adds its members to a frame's interface by declaring it again, extending its own type.
      '@typescript-eslint/no-empty-object-type': ['error', { allowInterfaces: 'with-single-extends' }],
    },
  },
  {
    // No import leads back to the file that makes it (layering.mjs reads the whole graph).
    files: ['**/*.{ts,tsx}'],
    plugins: { layering },
    rules: { 'layering/no-import-circle': 'error' },
  },
  {
    // The areas stand in one order, floor by floor (ui/README.md, "The areas' order"): an area
    // imports only the floors below its own. The rule leaves the tests and their support out; the
    // composition root is the top floor, so no area imports it.
    files: ['**/*.{ts,tsx}'],
    rules: { 'layering/area-order': 'error' },
  },
);
