// ESLint over ui/ (run with ui/ as the working folder): the JavaScript and TypeScript
// recommendations without type information, the React hooks rules, and the direction of the
// imports: no circle, the frame below every area, the shared documents above it and below every
// feature, the composition root above them.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import layering from './layering.mjs';

const featureAreas = ['account', 'app', 'editor', 'library', 'screenplay', 'writing', 'export', 'cloud'];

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
    // The composition root is above every area: an area reaches it only through what it provides
    // (the services and stores of ui/shell, the slot tables it fills). The entry, the bench page
    // and the tests' harness sit above it too.
    files: ['**/*.{ts,tsx}'],
    ignores: ['app/**', 'shell/**', 'bench/**', 'main.tsx', '**/*.test.{ts,tsx}', '**/testing/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^(\\.\\./)+app(/|$)',
              message: 'A feature area does not import the composition root (ui/app); use ui/shell/services, or a slot table that ui/app fills.',
            },
          ],
        },
      ],
    },
  },
  {
    // The frame is below every area: it imports none of them (its tests may use the page's harness).
    files: ['shell/**/*.{ts,tsx}'],
    ignores: ['shell/**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: `^(\\.\\./)+(${featureAreas.join('|')})(/|$)`,
              message: 'ui/shell imports no feature area; the composition root in ui/app passes what the frame needs.',
            },
          ],
        },
      ],
    },
  },
  {
    // The shared documents (registry, saving, the project document, the open document, the
    // workspace store) sit on the frame, the texts and the content model, below every feature.
    files: ['documents/**/*.{ts,tsx}'],
    ignores: ['documents/**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^\\.\\./(?!(shell|i18n|screenplay)(/|$))',
              message: 'ui/documents imports only ui/shell, ui/i18n and ui/screenplay; a feature adds to the open document by augmenting OpenDocument.',
            },
          ],
        },
      ],
    },
  },
);
