/**
 * The tabs of the project folder, in their order. The views are not imported here: the
 * composition root fills `folderTabViews` with the loader of each tab's view module, which the
 * folder fetches on first use.
 */
import type { FolderTab } from './folderTabTypes';

export { characterParam, type FolderTab, type FolderTabViewProps } from './folderTabTypes';

/** The loader of each tab's view, by tab id; filled by the composition root at start. */
export const folderTabViews: Partial<Record<string, NonNullable<FolderTab['load']>>> = {};

function viewTab(id: string, labelKey: string, keywordsKey?: string): FolderTab {
  const load = () => {
    const view = folderTabViews[id];
    if (view === undefined) return Promise.reject(new Error(`The folder tab "${id}" has no view.`));
    return view();
  };
  return keywordsKey === undefined ? { id, labelKey, load } : { id, labelKey, keywordsKey, load };
}

export const overviewTab: FolderTab = { id: 'overview', labelKey: 'folder.tabs.overview' };

export const folderTabs: readonly FolderTab[] = [
  overviewTab,
  viewTab('texts', 'folder.tabs.texts'),
  viewTab('characters', 'folder.tabs.characters'),
  viewTab('places', 'folder.tabs.places'),
  viewTab('elements', 'folder.tabs.elements'),
  viewTab('sketches', 'folder.tabs.sketches'),
  viewTab('schedule', 'folder.tabs.schedule'),
  viewTab('moodboards', 'material.tabs.moodboards'),
  viewTab('contacts', 'folder.tabs.contacts'),
  viewTab('budget', 'folder.tabs.budget'),
  viewTab('green', 'greenShooting.tab', 'greenShooting.paletteKeywords'),
  viewTab('tasks', 'tasks.tab', 'tasks.paletteKeywords'),
];

/** The chat's tab, offered after the others only while the open project has a chat. */
export const chatTab: FolderTab = viewTab('chat', 'chat.tab');

/** The folder's tabs, with the chat's while it is available. */
export function offeredTabs(chatAvailable: boolean): readonly FolderTab[] {
  return chatAvailable ? [...folderTabs, chatTab] : folderTabs;
}


/** The tab the query names when it is offered, else the overview. */
export function selectedTab(tabs: readonly FolderTab[], query: string | null): FolderTab {
  return tabs.find((tab) => tab.id === query) ?? overviewTab;
}
