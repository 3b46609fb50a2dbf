/**
 * The tabs of the project folder, in their order. A tab is offered only once its view exists:
 * a view registers here with the loader of its module, which the folder fetches on first use.
 */
import type { FolderTab } from './folderTabTypes';

export { characterParam, type FolderTab, type FolderTabViewProps } from './folderTabTypes';

export const overviewTab: FolderTab = { id: 'overview', labelKey: 'folder.tabs.overview' };

export const folderTabs: readonly FolderTab[] = [
  overviewTab,
  { id: 'texts', labelKey: 'folder.tabs.texts', load: async () => (await import('./materialTabs')).TextsTab },
  { id: 'characters', labelKey: 'folder.tabs.characters', load: async () => (await import('./materialTabs')).CharactersTab },
  { id: 'places', labelKey: 'folder.tabs.places', load: async () => (await import('./productionTabs')).PlacesTab },
  { id: 'elements', labelKey: 'folder.tabs.elements', load: async () => (await import('./productionTabs')).ElementsTab },
  { id: 'sketches', labelKey: 'folder.tabs.sketches', load: async () => (await import('./materialTabs')).SketchesTab },
  { id: 'schedule', labelKey: 'folder.tabs.schedule', load: async () => (await import('../production/schedule/ScheduleView')).ScheduleTab },
  { id: 'moodboards', labelKey: 'material.tabs.moodboards', load: async () => (await import('./materialTabs')).MoodboardsTab },
  { id: 'contacts', labelKey: 'folder.tabs.contacts', load: async () => (await import('./productionTabs')).ContactsTab },
  { id: 'budget', labelKey: 'folder.tabs.budget', load: async () => (await import('../production/budget/BudgetView')).BudgetTab },
  { id: 'green', labelKey: 'greenShooting.tab', keywordsKey: 'greenShooting.paletteKeywords', load: async () => (await import('../production/green/GreenView')).GreenTab },
  { id: 'tasks', labelKey: 'tasks.tab', keywordsKey: 'tasks.paletteKeywords', load: async () => (await import('./productionTabs')).TasksTab },
];

/** The chat's tab, offered after the others only while the open project has a chat. */
export const chatTab: FolderTab = { id: 'chat', labelKey: 'chat.tab', load: async () => (await import('./chat/ChatPanel')).ChatFolderView };

/** The folder's tabs, with the chat's while it is available. */
export function offeredTabs(chatAvailable: boolean): readonly FolderTab[] {
  return chatAvailable ? [...folderTabs, chatTab] : folderTabs;
}


/** The tab the query names when it is offered, else the overview. */
export function selectedTab(tabs: readonly FolderTab[], query: string | null): FolderTab {
  return tabs.find((tab) => tab.id === query) ?? overviewTab;
}
