/** Texts of the workspace frame: top bar, views, panels, focus mode and the title page dialog. */
import type { SameKeys, TextGroup } from './table';

export const workspaceFrameGerman = {
  backToFolder: 'Zum Projektordner',
  closeSheet: 'Schließen',
  exitFocusMode: 'Fokusmodus verlassen',
  focusMode: 'Fokusmodus',
  toolbar: 'Werkzeugleiste',
  navigatorRegion: 'Navigator',
  inspectorRegion: 'Inspector',
  editorRegion: 'Drehbuch',
  toggleNavigator: 'Navigator ein- oder ausblenden',
  toggleInspector: 'Inspector ein- oder ausblenden',
  view: { label: 'Ansicht', beats: 'Beats', cards: 'Karten', shots: 'Shots', branches: 'Verzweigungen', schedule: 'Drehplan' },
  viewUnavailable: 'Diese Ansicht kommt in einer späteren Version.',
  projectStructure: 'Projekt',
  documentMissing: 'Dieses Projekt hat noch kein Drehbuch.',
  titlePage: {
    button: 'Titelseite',
    heading: 'Titelseite',
    hint: 'So wird sie gedruckt und exportiert. Änderungen werden sofort gespeichert.',
    done: 'Fertig',
    fields: {
      title: 'Titel',
      credit: 'Nennung',
      authors: 'Namen',
      source: 'Vorlage',
      contact: 'Kontakt',
      draftDate: 'Fassung',
    },
    placeholders: {
      title: 'Titel',
      authors: 'Vorname Nachname',
      source: 'nach dem Roman von …',
      contact: 'Name\nAdresse\nTelefon · E-Mail',
      draftDate: 'Fassung, Datum',
    },
  },
} as const satisfies TextGroup;

export const workspaceFrameEnglish: SameKeys<typeof workspaceFrameGerman> = {
  backToFolder: 'To the project folder',
  closeSheet: 'Close',
  exitFocusMode: 'Leave focus mode',
  focusMode: 'Focus mode',
  toolbar: 'Toolbar',
  navigatorRegion: 'Navigator',
  inspectorRegion: 'Inspector',
  editorRegion: 'Script',
  toggleNavigator: 'Show or hide the navigator',
  toggleInspector: 'Show or hide the inspector',
  view: { label: 'View', beats: 'Beats', cards: 'Cards', shots: 'Shots', branches: 'Branches', schedule: 'Schedule' },
  viewUnavailable: 'This view comes in a later version.',
  projectStructure: 'Project',
  documentMissing: 'This project has no script yet.',
  titlePage: {
    button: 'Title page',
    heading: 'Title page',
    hint: 'This is how it is printed and exported. Changes are saved at once.',
    done: 'Done',
    fields: {
      title: 'Title',
      credit: 'Credit',
      authors: 'Names',
      source: 'Source',
      contact: 'Contact',
      draftDate: 'Draft',
    },
    placeholders: {
      title: 'Title',
      authors: 'First name Last name',
      source: 'based on the novel by …',
      contact: 'Name\nAddress\nPhone · Email',
      draftDate: 'Draft, date',
    },
  },
};

export const pageViewGerman = {
  pageStart: 'Seite {{page}} beginnt',
  choiceWithoutTarget: 'noch ohne Ziel',
  pageBreak: 'Seitenumbruch',
} as const satisfies TextGroup;

export const pageViewEnglish: SameKeys<typeof pageViewGerman> = {
  pageStart: 'Page {{page}} starts',
  choiceWithoutTarget: 'no target yet',
  pageBreak: 'Page break',
};

export const scriptNounsGerman = {
  screenplay: 'Drehbuch',
  stageplay: 'Stück',
  audio: 'Hörspiel',
  comic: 'Comic',
  av: 'AV-Skript',
  interactive: 'Skript',
} as const satisfies TextGroup;

export const scriptNounsEnglish: SameKeys<typeof scriptNounsGerman> = {
  screenplay: 'Screenplay',
  stageplay: 'Play',
  audio: 'Audio drama',
  comic: 'Comic',
  av: 'AV script',
  interactive: 'Script',
};
