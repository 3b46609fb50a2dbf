/** German texts. Every key here has an English counterpart in `en.ts`. */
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
    closeDialog: {
      title: 'Änderungen nicht gespeichert',
      body: 'Deine letzten Änderungen konnten nicht gespeichert werden. Wenn du jetzt schließt, gehen sie verloren.',
      retry: 'Erneut speichern',
      discard: 'Trotzdem schließen',
    },
  },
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
    teams: {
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
  frameStubs: {
    library: 'Bibliothek',
    project: 'Projekt {{projectId}}',
    document: 'Dokument {{documentId}} in Projekt {{projectId}}',
    viewUnavailable: 'Diese Ansicht ist in dieser Version noch nicht verfügbar.',
  },
} as const;
