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
} as const;
