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
  account: {
    welcome: 'Welcome to {{name}}',
    intro:
      'Sign in with your {{name}} account. That happens in your browser: you never type your password into the app. A new account is created in the same step.',
    local: 'Your projects stay on this device.',
    signIn: 'Sign in in the browser',
    waiting: 'Waiting for you to sign in in the browser …',
    linkHint: 'No browser window opened? Then open this link:',
    linkLabel: 'Sign-in link',
    copyLink: 'Copy link',
    copied: 'Copied',
    cancel: 'Cancel',
    offline: 'The {{name}} server cannot be reached right now. Check your internet connection and try again.',
    failed: 'Signing in did not work: {{message}}',
    menu: 'Account: {{name}}',
    manage: 'Manage account',
    signOut: 'Sign out',
    expired: 'Your sign-in on this device has expired. Your projects are kept.',
    renew: 'Sign in again',
  },
  cloud: {
    teams: {
      manage: 'Manage teams …',
    },
  },
  // Frame II: the update notice, and the texts of the stand-ins that other areas replace.
  update: {
    label: 'Update',
    available: '{{name}} {{version}} is here.',
    install: 'Update now',
    later: 'Later',
    downloading: 'Downloading the update … {{percent}} %',
    downloadingUnknown: 'Downloading the update …',
    installing: 'Installing the update. {{name}} restarts in a moment.',
    failed: 'The update did not work: {{message}}',
    requiredTitle: 'Update needed',
    required: '{{name}} {{version}} is here. This version can no longer be used. Your work is saved.',
    requiredSaving: '{{name}} {{version}} is here. This version can no longer be used. Saving your work …',
    requiredSaveFailed: '{{name}} {{version}} is here. This version can no longer be used. Your work could not be saved.',
    retry: 'Try again',
    website: 'Download from the website',
  },
  frameStubs: {
    library: 'Library',
    project: 'Project {{projectId}}',
    document: 'Document {{documentId}} in project {{projectId}}',
    viewUnavailable: 'This view is not available in this version yet.',
  },
};
