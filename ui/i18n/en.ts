import type { germanTexts } from './de';
import type { SameKeys } from './table';

/** English texts: the same keys as the German table, and the fallback language. */
export const englishTexts: SameKeys<typeof germanTexts> = {
  app: {
    fatalError: {
      title: 'Something went wrong.',
      body: 'Saved work is safe. Reload the view to continue.',
      reload: 'Reload view',
      details: 'Technical details',
    },
    startupError: 'The application could not be started.',
  },
  common: {
    cancel: 'Cancel',
    close: 'Close',
    today: 'today',
    yesterday: 'yesterday',
  },
  keys: {
    mod: 'Ctrl',
    shift: 'Shift',
    alt: 'Alt',
    enter: 'Enter',
    tab: 'Tab',
  },
  theme: {
    label: 'Appearance',
    system: 'System',
    light: 'Light',
    dark: 'Dark',
  },
  about: {
    button: 'About {{name}}',
    title: 'About {{name}}',
    version: 'Version {{version}}',
    summary: 'Write scripts and plan the shoot. Projects are files on this computer.',
    licenses: 'Third-party software',
    licensesHint: '{{name}} uses open source software. Their licenses and notices:',
    loading: 'Loading …',
    failed: 'The notices could not be loaded.',
    close: 'Close',
  },
  workspace: {
    closeDialog: {
      title: 'Changes not saved',
      body: 'Your latest changes could not be saved. If you close now, they will be lost.',
      retry: 'Save again',
      discard: 'Close anyway',
    },
  },
};
