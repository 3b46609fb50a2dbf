/**
 * Fills the project folder's table with the loaders of its tabs' views. Fetched with the project
 * route and with the palette, the two that read the table (and imported by the tests' harness).
 */
import { folderTabViews } from '../documents/folderTabs';

Object.assign(folderTabViews, {
  texts: async () => (await import('../project/materialTabs')).TextsTab,
  characters: async () => (await import('../project/materialTabs')).CharactersTab,
  places: async () => (await import('../project/productionTabs')).PlacesTab,
  elements: async () => (await import('../project/productionTabs')).ElementsTab,
  sketches: async () => (await import('../project/materialTabs')).SketchesTab,
  schedule: async () => (await import('./schedule')).ScheduleTab,
  moodboards: async () => (await import('../project/materialTabs')).MoodboardsTab,
  contacts: async () => (await import('../project/productionTabs')).ContactsTab,
  budget: async () => (await import('../production/budget/BudgetView')).BudgetTab,
  green: async () => (await import('../production/green/GreenView')).GreenTab,
  tasks: async () => (await import('../project/productionTabs')).TasksTab,
  chat: async () => (await import('../project/chat/ChatPanel')).ChatFolderView,
} satisfies typeof folderTabViews);
