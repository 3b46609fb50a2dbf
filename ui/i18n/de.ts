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
} as const;
