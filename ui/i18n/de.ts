import { chatGerman } from './chatTexts';
import { cloudPanelsGerman } from './cloudPanelTexts';
import { teamScopeGerman } from './teamScopeTexts';
import { presenceGerman } from './presenceTexts';
import { boardsGerman } from './boardsTexts';
import { breakdownGerman, inspectorBreakdownGerman } from './breakdownTexts';
import { catalogGerman } from './catalogTexts';
import { contactsGerman } from './contactsTexts';
import { availabilityGerman } from './availabilityTexts';
import { availabilityRequestGerman } from './availabilityRequestTexts';
import { placesGerman } from './placesTexts';
import { folderGerman } from './folderTexts';
import { folderImportGerman } from './folderImportTexts';
import { draftsGerman } from './draftsTexts';
import { backEndGerman } from './backEndTexts';
import { importGerman } from './importTexts';
import { materialGerman } from './materialTexts';
import { exportGerman, pdfExportGerman, protectionGerman } from './exportTexts';
import { versionsGerman } from './versionsTexts';
import { lineLocksGerman } from './lineLocksTexts';
import { findGerman } from './findTexts';
import { suggestionsGerman } from './suggestionsTexts';
import { revisionsGerman } from './revisionsTexts';

/** German texts. Every key here has an English counterpart in `en.ts`. */
import { editorGerman } from './editorTexts';
import { headerFooterGerman } from './headerFooterTexts';
import { inspectorGerman } from './inspectorTexts';
import { navigatorGerman } from './navigatorTexts';
import { paletteGerman } from './paletteTexts';
import { projectSearchGerman } from './projectSearchTexts';
import { pageViewGerman, scriptNounsGerman, workspaceFrameGerman } from './workspaceFrameTexts';
import { writingAidsGerman } from './writingAidsTexts';
import { goalsGerman } from './goalsTexts';
import { writingProofGerman } from './writingProofTexts';
import { sendoutsGerman } from './sendoutsTexts';
import { coverageGerman } from './coverageTexts';
import { revisionMailGerman } from './revisionMailTexts';
import { readThroughGerman } from './readThroughTexts';
import { tableReadGerman } from './tableReadTexts';
import { spellingGerman } from './spellingTexts';
import { dialogueTunerGerman } from './dialogueTunerTexts';
import { dialogueGerman } from './dialogueTexts';
import { scriptImagesGerman } from './scriptImagesTexts';
import { commentsGerman, mentionsGerman } from './commentsTexts';
import { scheduleGerman } from './scheduleTexts';
import { laborGerman, scheduleWarningsGerman } from './laborTexts';
import { callSheetGerman, personalCallSheetsGerman } from './callSheetTexts';
import { reportsGerman } from './reportsTexts';
import { greenShootingGerman } from './greenShootingTexts';
import { budgetGerman, fringesGerman } from './budgetTexts';
import { sceneCostGerman } from './sceneCostTexts';
import { calendarGerman } from './calendarTexts';
import { tasksGerman } from './tasksTexts';
import { shotsGerman } from './shotsTexts';

export const germanTexts = {
  app: {
    fatalError: {
      title: 'Etwas ist schiefgelaufen.',
      body: 'Gespeicherte Arbeit bleibt erhalten. Lade die Ansicht neu, um weiterzuarbeiten.',
      reload: 'Ansicht neu laden',
      details: 'Technische Details',
    },
    startupError: 'Die Anwendung konnte nicht gestartet werden.',
  },
  common: {
    cancel: 'Abbrechen',
    close: 'Schließen',
    today: 'heute',
    yesterday: 'gestern',
    chooseDate: 'Datum im Kalender wählen',
  },
  keys: {
    mod: 'Strg',
    shift: 'Umschalt',
    alt: 'Alt',
    enter: 'Enter',
    tab: 'Tab',
  },
  theme: {
    label: 'Darstellung',
    system: 'System',
    light: 'Hell',
    dark: 'Dunkel',
  },
  about: {
    button: 'Über {{name}}',
    title: 'Über {{name}}',
    version: 'Version {{version}}',
    summary: 'Drehbücher schreiben und Drehs planen. Die Projekte liegen in Dateien auf diesem Rechner.',
    licenses: 'Software von Dritten',
    licensesHint: '{{name}} verwendet Open-Source-Software. Ihre Lizenzen und Hinweise:',
    loading: 'Wird geladen …',
    failed: 'Die Hinweise konnten nicht geladen werden.',
    close: 'Schließen',
  },
  workspace: {
    export: exportGerman,
    versions: versionsGerman,
    ...workspaceFrameGerman,
    loading: 'Projekt wird geöffnet …',
    openError: 'Das Projekt konnte nicht geöffnet werden.',
    backToLibrary: 'Zur Bibliothek',
    leaveError: 'Das Projekt konnte nicht verlassen werden, weil sich deine letzten Änderungen nicht speichern ließen: {{message}}',
    structure: { season: 'Staffel {{number}}', episode: 'Folge {{number}}', screenplay: 'Drehbuch' },
    closeDialog: {
      title: 'Änderungen nicht gespeichert',
      body: 'Deine letzten Änderungen konnten nicht gespeichert werden. Wenn du jetzt schließt, gehen sie verloren.',
      retry: 'Erneut speichern',
      discard: 'Trotzdem schließen',
    },
  },
  folder: { ...folderGerman, import: folderImportGerman },
  characters: { fullProfile: 'Ganzes Profil' },
  drafts: draftsGerman,
  backEnd: backEndGerman,
  account: {
    welcome: 'Willkommen bei {{name}}',
    intro:
      'Melde dich mit deinem {{name}}-Konto an. Das passiert in deinem Browser, dein Passwort tippst du nie in die App. Ein neues Konto legst du im selben Schritt an.',
    local: 'Deine Projekte bleiben auf diesem Gerät.',
    signIn: 'Im Browser anmelden',
    waiting: 'Warte auf deine Anmeldung im Browser …',
    linkHint: 'Hat sich kein Browserfenster geöffnet? Dann öffne diesen Link:',
    linkLabel: 'Anmeldelink',
    copyLink: 'Link kopieren',
    copied: 'Kopiert',
    cancel: 'Abbrechen',
    offline:
      'Der {{name}}-Server ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuch es noch einmal.',
    failed: 'Die Anmeldung hat nicht geklappt: {{message}}',
    menu: 'Konto: {{name}}',
    manage: 'Konto verwalten',
    signOut: 'Abmelden',
    expired: 'Deine Anmeldung auf diesem Gerät ist abgelaufen. Deine Projekte bleiben erhalten.',
    renew: 'Neu anmelden',
  },
  cloud: {
    ...cloudPanelsGerman,
    presence: presenceGerman,
    badge: 'In der Cloud',
    teams: {
      ...cloudPanelsGerman.teams,
      ...teamScopeGerman,
      manage: 'Teams verwalten …',
    },
  },
  // Frame II: the update notice, and the texts of the stand-ins that other areas replace.
  update: {
    label: 'Update',
    available: '{{name}} {{version}} ist da.',
    install: 'Jetzt aktualisieren',
    later: 'Später',
    downloading: 'Das Update wird geladen … {{percent}} %',
    downloadingUnknown: 'Das Update wird geladen …',
    installing: 'Das Update wird installiert. {{name}} startet gleich neu.',
    failed: 'Das Update hat nicht geklappt: {{message}}',
    requiredTitle: 'Update nötig',
    required: '{{name}} {{version}} ist da. Diese Version lässt sich nicht mehr verwenden. Deine Arbeit ist gespeichert.',
    requiredSaving: '{{name}} {{version}} ist da. Diese Version lässt sich nicht mehr verwenden. Deine Arbeit wird gespeichert …',
    requiredSaveFailed:
      '{{name}} {{version}} ist da. Diese Version lässt sich nicht mehr verwenden. Deine Arbeit konnte nicht gespeichert werden.',
    retry: 'Erneut versuchen',
    website: 'Von der Website laden',
  },
  // Projects: the library, the new-project dialog and the project route.
  library: {
    title: 'Bibliothek',
    newProject: 'Neues Projekt',
    importProject: 'Importieren',
    importDialogTitle: 'Drehbuch importieren',
    importTypes: 'Drehbücher',
    importUnsupported: '„{{file}}“ kann nicht importiert werden. Möglich sind Final-Draft-, Celtx-, Word-, Fountain-, PDF- und Textdateien.',
    importReadError: '„{{file}}“ konnte nicht gelesen werden: {{message}}',
    importInvalid: '„{{file}}“ ließ sich nicht als Drehbuch lesen. Die Datei ist beschädigt oder hat ein anderes Format.',
    importOpenError: 'Die Datei konnte nicht geöffnet werden: {{message}}',
    importNoText: '„{{file}}“ enthält keinen Text, nur Bilder (etwa ein Scan). Importieren lassen sich PDFs, die ein Schreibprogramm gespeichert hat.',
    importEncrypted: '„{{file}}“ ist mit einem Passwort geschützt. Speichere die PDF ohne Passwort und importiere sie dann.',
    importNoTextFile: '„{{file}}“ enthält keinen Text.',
    importTooLarge: '„{{file}}“ ist zu groß, um es einzulesen.',
    importTooManyElements: '„{{file}}“ ergibt mehr Drehbuchelemente, als sich einlesen lassen (höchstens {{max}}).',
    importTooMuchMarkup: '„{{file}}“ enthält mehr Auszeichnungen, als sich einlesen lassen (höchstens {{max}} Tags).',
    importPartTooLarge: '„{{file}}“ enthält einen Teil, der zu groß ist, um ihn einzulesen (höchstens {{max}} MB).',
    importArchiveTooLarge: '„{{file}}“ ist ausgepackt zu groß, um es einzulesen (höchstens {{max}} MB).',
    importTooDeep: '„{{file}}“ ist zu tief verschachtelt, um es einzulesen (mehr als {{max}} Ebenen).',
    importTooManyDocuments: '„{{file}}“ listet mehr Dokumente, als sich einlesen lassen (höchstens {{max}}).',
    importTooManyParts: '„{{file}}“ besteht aus mehr Teilen, als sich einlesen lassen (höchstens {{max}}).',
    importTooSlow: '„{{file}}“ ist zu umfangreich: Das Einlesen hat länger als {{seconds}} Sekunden gedauert.',
    importTooMuchWork: '„{{file}}“ ist zu umfangreich: Das Einlesen bräuchte mehr als {{max}} Arbeitsschritte.',
    importTooLong: '„{{file}}“ ist zu lang, um als ein Drehbuch bearbeitet zu werden (höchstens {{max}} Zeichen). Teile die Datei in mehrere Drehbücher auf und importiere sie einzeln.',
    importTextTooLong: '„{{file}}“ ist zu lang, um als ein Drehbuch bearbeitet zu werden (mehr als {{max}} Zeichen Text). Teile die Datei in mehrere Drehbücher auf und importiere sie einzeln.',
    importTooMarked: '„{{file}}“ wechselt zu oft zwischen fett, kursiv und unterstrichen (höchstens {{max}} Wechsel), um sich flüssig bearbeiten zu lassen, und wird deshalb nicht importiert.',
    sampleProject: 'Beispielprojekt anlegen',
    legacyPending: {
      title: 'Deine bisherigen Projekte warten',
      body: 'Die Projekte aus der Vorgängerversion werden übernommen, sobald diese geschlossen ist. Schließe die alte App und starte {{productName}} neu – an den alten Dateien ändert sich dabei nichts.',
    },
    projectsLabel: 'Projekte',
    empty: {
      title: 'Jede Geschichte beginnt mit einer leeren Seite.',
      body: 'Lege ein Projekt an – oder sieh dir zuerst das Beispielprojekt an.',
    },
    loading: 'Bibliothek wird geladen …',
    loadError: 'Die Bibliothek konnte nicht geladen werden.',
    createError: 'Das Projekt konnte nicht angelegt werden: {{message}}',
    missing: 'Datei nicht gefunden',
    lastEdited: 'Zuletzt bearbeitet {{date}}',
    pages: '≈ {{pages}} S.',
    scenes_one: '{{count}} Szene',
    scenes_other: '{{count}} Szenen',
    episodes_one: '{{count}} Folge',
    episodes_other: '{{count}} Folgen',
  },
  newProject: {
    title: 'Neues Projekt',
    titleLabel: 'Titel',
    titlePlaceholder: 'Arbeitstitel',
    titleRequired: 'Bitte gib einen Titel ein.',
    scriptFormatLabel: 'Art des Skripts',
    kindLabel: 'Projektart',
    formatLabel: 'Seitenformat',
    languageLabel: 'Sprache des Drehbuchs',
    episodeLabel: 'Erste Folge',
    episodePlaceholder: 'Titel, z. B. Pilot',
    seriesHint: 'Weitere Folgen und Staffeln legst du im Projektordner an.',
    create: 'Projekt anlegen',
  },
  project: {
    kind: { feature: 'Spielfilm', short: 'Kurzfilm', series: 'Serie', miniseries: 'Miniserie' },
    workKind: { feature: 'Einzelwerk', short: 'Kurzform', series: 'Serie', miniseries: 'Miniserie' },
  },
  format: { 'screenplay-us-letter': 'US Letter', 'screenplay-a4': 'A4' },
  scriptLanguage: { de: 'Deutsch', en: 'Englisch' },
  scriptFormats: {
    screenplay: 'Drehbuch',
    stageplay: 'Theaterstück',
    audio: 'Hörspiel oder Podcast',
    comic: 'Comic',
    av: 'AV-Skript (Bild | Ton)',
    interactive: 'Interaktives Skript',
  },
  pdfExport: pdfExportGerman,
  protection: { ...protectionGerman, lines: lineLocksGerman },
  revisions: revisionsGerman,
  importProject: importGerman,
  navigator: navigatorGerman,
  palette: paletteGerman,
  projectSearch: projectSearchGerman,
  inspector: { ...inspectorGerman, breakdown: inspectorBreakdownGerman },
  breakdown: breakdownGerman,
  catalog: catalogGerman,
  contacts: contactsGerman,
  availability: { ...availabilityGerman, ...availabilityRequestGerman },
  places: placesGerman,
  headerFooter: headerFooterGerman,
  writingAids: writingAidsGerman,
  goals: goalsGerman,
  writingProof: writingProofGerman,
  sendouts: sendoutsGerman,
  coverage: coverageGerman,
  revisionMail: revisionMailGerman,
  readThrough: readThroughGerman,
  tableRead: tableReadGerman,
  spelling: spellingGerman,
  dialogue: { ...dialogueGerman, ...dialogueTunerGerman },
  scriptImages: scriptImagesGerman,
  comments: commentsGerman,
  mentions: mentionsGerman,
  material: materialGerman,
  editor: { ...editorGerman, ...pageViewGerman, find: findGerman },
  scriptNouns: scriptNounsGerman,
  suggestions: suggestionsGerman,
  ...boardsGerman,
  schedule: scheduleGerman,
  labor: laborGerman,
  scheduleWarnings: scheduleWarningsGerman,
  callSheet: callSheetGerman,
  personalCallSheets: personalCallSheetsGerman,
  reports: reportsGerman,
  greenShooting: greenShootingGerman,
  budget: budgetGerman,
  fringes: fringesGerman,
  sceneCost: sceneCostGerman,
  calendar: calendarGerman,
  tasks: tasksGerman,
  shots: shotsGerman,
  chat: chatGerman,
} as const;
