import { chatEnglish } from './chatTexts';
import { cloudPanelsEnglish } from './cloudPanelTexts';
import { teamScopeEnglish } from './teamScopeTexts';
import { presenceEnglish } from './presenceTexts';
import { boardsEnglish } from './boardsTexts';
import { breakdownEnglish, inspectorBreakdownEnglish } from './breakdownTexts';
import { catalogEnglish } from './catalogTexts';
import { contactsEnglish } from './contactsTexts';
import { availabilityEnglish } from './availabilityTexts';
import { availabilityRequestEnglish } from './availabilityRequestTexts';
import { placesEnglish } from './placesTexts';
import { folderEnglish } from './folderTexts';
import { folderImportEnglish } from './folderImportTexts';
import { draftsEnglish } from './draftsTexts';
import { backEndEnglish } from './backEndTexts';
import { importEnglish } from './importTexts';
import { materialEnglish } from './materialTexts';
import type { germanTexts } from './de';
import type { SameKeys } from './table';
import { editorEnglish } from './editorTexts';
import { exportEnglish, pdfExportEnglish, protectionEnglish } from './exportTexts';
import { versionsEnglish } from './versionsTexts';
import { lineLocksEnglish } from './lineLocksTexts';
import { findEnglish } from './findTexts';
import { suggestionsEnglish } from './suggestionsTexts';
import { revisionsEnglish } from './revisionsTexts';
import { headerFooterEnglish } from './headerFooterTexts';
import { inspectorEnglish } from './inspectorTexts';
import { navigatorEnglish } from './navigatorTexts';
import { paletteEnglish } from './paletteTexts';
import { projectSearchEnglish } from './projectSearchTexts';
import { pageViewEnglish, scriptNounsEnglish, workspaceFrameEnglish } from './workspaceFrameTexts';
import { writingAidsEnglish } from './writingAidsTexts';
import { goalsEnglish } from './goalsTexts';
import { writingProofEnglish } from './writingProofTexts';
import { sendoutsEnglish } from './sendoutsTexts';
import { coverageEnglish } from './coverageTexts';
import { revisionMailEnglish } from './revisionMailTexts';
import { readThroughEnglish } from './readThroughTexts';
import { tableReadEnglish } from './tableReadTexts';
import { spellingEnglish } from './spellingTexts';
import { dialogueTunerEnglish } from './dialogueTunerTexts';
import { dialogueEnglish } from './dialogueTexts';
import { scriptImagesEnglish } from './scriptImagesTexts';
import { commentsEnglish, mentionsEnglish } from './commentsTexts';
import { scheduleEnglish } from './scheduleTexts';
import { laborEnglish, scheduleWarningsEnglish } from './laborTexts';
import { callSheetEnglish, personalCallSheetsEnglish } from './callSheetTexts';
import { reportsEnglish } from './reportsTexts';
import { greenShootingEnglish } from './greenShootingTexts';
import { budgetEnglish, fringesEnglish } from './budgetTexts';
import { sceneCostEnglish } from './sceneCostTexts';
import { calendarEnglish } from './calendarTexts';
import { tasksEnglish } from './tasksTexts';
import { shotsEnglish } from './shotsTexts';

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
    chooseDate: 'Choose the date in a calendar',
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
    export: exportEnglish,
    versions: versionsEnglish,
    ...workspaceFrameEnglish,
    loading: 'Opening project …',
    openError: 'The project could not be opened.',
    backToLibrary: 'Back to library',
    leaveError: 'The project could not be left because your latest changes could not be saved: {{message}}',
    structure: { season: 'Season {{number}}', episode: 'Episode {{number}}', screenplay: 'Screenplay' },
    closeDialog: {
      title: 'Changes not saved',
      body: 'Your latest changes could not be saved. If you close now, they will be lost.',
      retry: 'Save again',
      discard: 'Close anyway',
    },
  },
  folder: { ...folderEnglish, import: folderImportEnglish },
  characters: { fullProfile: 'Full profile' },
  drafts: draftsEnglish,
  backEnd: backEndEnglish,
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
    ...cloudPanelsEnglish,
    presence: presenceEnglish,
    badge: 'In the cloud',
    teams: {
      ...cloudPanelsEnglish.teams,
      ...teamScopeEnglish,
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
  // Projects: the library, the new-project dialog and the project route.
  library: {
    title: 'Library',
    newProject: 'New project',
    importProject: 'Import',
    importDialogTitle: 'Import screenplay',
    importTypes: 'Screenplays',
    importUnsupported: '“{{file}}” cannot be imported. Final Draft, Celtx, Word, Fountain, PDF and text files are supported.',
    importReadError: '“{{file}}” could not be read: {{message}}',
    importInvalid: '“{{file}}” could not be read as a screenplay. The file is damaged or in a different format.',
    importOpenError: 'The file could not be opened: {{message}}',
    importNoText: '“{{file}}” contains no text, only images (a scan, for example). PDFs saved by a writing app can be imported.',
    importEncrypted: '“{{file}}” is protected with a password. Save the PDF without a password, then import it.',
    importNoTextFile: '“{{file}}” contains no text.',
    importTooLarge: '“{{file}}” is too large to be read.',
    importTooManyElements: '“{{file}}” makes more screenplay elements than can be read ({{max}} at most).',
    importTooMuchMarkup: '“{{file}}” holds more markup than can be read ({{max}} tags at most).',
    importPartTooLarge: '“{{file}}” holds a part too large to be read ({{max}} MB at most).',
    importArchiveTooLarge: '“{{file}}” is too large unpacked to be read ({{max}} MB at most).',
    importTooDeep: '“{{file}}” is nested too deeply to be read (more than {{max}} levels).',
    importTooManyDocuments: '“{{file}}” lists more documents than can be read ({{max}} at most).',
    importTooManyParts: '“{{file}}” consists of more parts than can be read ({{max}} at most).',
    importTooSlow: '“{{file}}” is too extensive: reading it took longer than {{seconds}} seconds.',
    importTooMuchWork: '“{{file}}” is too extensive: reading it would take more than {{max}} steps.',
    importTooLong: '“{{file}}” is too long to be edited as one screenplay ({{max}} characters at most). Split it into several scripts and import them one by one.',
    importTextTooLong: '“{{file}}” is too long to be edited as one screenplay (more than {{max}} characters of text). Split it into several scripts and import them one by one.',
    importTooMarked: '“{{file}}” switches between bold, italic and underline too often to be edited smoothly ({{max}} changes at most), so it is not imported.',
    sampleProject: 'Create sample project',
    legacyPending: {
      title: 'Your earlier projects are waiting',
      body: 'Projects from the previous version are taken over once it is closed. Close the old app and restart {{productName}} – the old files stay untouched.',
    },
    projectsLabel: 'Projects',
    empty: {
      title: 'Every story starts with a blank page.',
      body: 'Create a project – or take a look at the sample project first.',
    },
    loading: 'Loading library …',
    loadError: 'The library could not be loaded.',
    createError: 'The project could not be created: {{message}}',
    missing: 'File not found',
    lastEdited: 'Last edited {{date}}',
    pages: '≈ {{pages}} pp.',
    scenes_one: '{{count}} scene',
    scenes_other: '{{count}} scenes',
    episodes_one: '{{count}} episode',
    episodes_other: '{{count}} episodes',
  },
  newProject: {
    title: 'New project',
    titleLabel: 'Title',
    titlePlaceholder: 'Working title',
    titleRequired: 'Please enter a title.',
    scriptFormatLabel: 'Kind of script',
    kindLabel: 'Type',
    formatLabel: 'Page format',
    languageLabel: 'Script language',
    episodeLabel: 'First episode',
    episodePlaceholder: 'Title, e.g. Pilot',
    seriesHint: 'Add more episodes and seasons in the project folder.',
    create: 'Create project',
  },
  project: {
    kind: { feature: 'Feature film', short: 'Short film', series: 'Series', miniseries: 'Miniseries' },
    workKind: { feature: 'Single work', short: 'Short form', series: 'Series', miniseries: 'Miniseries' },
  },
  format: { 'screenplay-us-letter': 'US Letter', 'screenplay-a4': 'A4' },
  scriptLanguage: { de: 'German', en: 'English' },
  scriptFormats: {
    screenplay: 'Screenplay',
    stageplay: 'Stage play',
    audio: 'Audio play or podcast',
    comic: 'Comic',
    av: 'AV script (picture | sound)',
    interactive: 'Interactive script',
  },
  pdfExport: pdfExportEnglish,
  protection: { ...protectionEnglish, lines: lineLocksEnglish },
  revisions: revisionsEnglish,
  importProject: importEnglish,
  navigator: navigatorEnglish,
  palette: paletteEnglish,
  projectSearch: projectSearchEnglish,
  inspector: { ...inspectorEnglish, breakdown: inspectorBreakdownEnglish },
  breakdown: breakdownEnglish,
  catalog: catalogEnglish,
  contacts: contactsEnglish,
  availability: { ...availabilityEnglish, ...availabilityRequestEnglish },
  places: placesEnglish,
  headerFooter: headerFooterEnglish,
  writingAids: writingAidsEnglish,
  goals: goalsEnglish,
  writingProof: writingProofEnglish,
  sendouts: sendoutsEnglish,
  coverage: coverageEnglish,
  revisionMail: revisionMailEnglish,
  readThrough: readThroughEnglish,
  tableRead: tableReadEnglish,
  spelling: spellingEnglish,
  dialogue: { ...dialogueEnglish, ...dialogueTunerEnglish },
  scriptImages: scriptImagesEnglish,
  comments: commentsEnglish,
  mentions: mentionsEnglish,
  material: materialEnglish,
  editor: { ...editorEnglish, ...pageViewEnglish, find: findEnglish },
  scriptNouns: scriptNounsEnglish,
  suggestions: suggestionsEnglish,
  ...boardsEnglish,
  schedule: scheduleEnglish,
  labor: laborEnglish,
  scheduleWarnings: scheduleWarningsEnglish,
  callSheet: callSheetEnglish,
  personalCallSheets: personalCallSheetsEnglish,
  reports: reportsEnglish,
  greenShooting: greenShootingEnglish,
  budget: budgetEnglish,
  fringes: fringesEnglish,
  sceneCost: sceneCostEnglish,
  calendar: calendarEnglish,
  tasks: tasksEnglish,
  shots: shotsEnglish,
  chat: chatEnglish,
};
