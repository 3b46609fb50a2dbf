/** The `ui` store: which window-wide overlays are open. */
import { createStore, type StoreApi } from 'zustand/vanilla';

/** A tool of a view that another place (the command palette) asks for; the view settles it. */
export type ToolRequest = { kind: 'export'; format: string } | { kind: 'versions' } | { kind: 'import' };

/** The send-out dialog the export menu shows. */
export type SendoutsDialog = 'send' | 'list' | 'coverage' | 'coverageForms' | 'revisionPages';

export type UiState = {
  palette: boolean;
  setPalette(open: boolean): void;
  projectSearch: string | null;
  openProjectSearch(query?: string): void;
  closeProjectSearch(): void;
  /** The header and footer dialog of the open screenplay, requested from outside the workspace. */
  headerFooter: boolean;
  setHeaderFooter(open: boolean): void;
  toolRequest: ToolRequest | null;
  requestTool(request: ToolRequest): void;
  settleToolRequest(): void;
  sendouts: SendoutsDialog | null;
  /** Opens a send-out dialog and closes the palette. */
  openSendouts(dialog: SendoutsDialog): void;
  closeSendouts(): void;
  /** Per document, the scene the caret last stood in: a document opened again goes back there. */
  scenePlaces: Readonly<Record<string, string>>;
  keepScenePlace(documentId: string, sceneId: string): void;
};

export type UiStore = StoreApi<UiState>;

export function createUiStore(): UiStore {
  return createStore<UiState>()((set) => ({
    palette: false,
    setPalette: (open) => set({ palette: open }),
    projectSearch: null,
    openProjectSearch: (query = '') => set({ projectSearch: query, palette: false }),
    closeProjectSearch: () => set({ projectSearch: null }),
    headerFooter: false,
    setHeaderFooter: (open) => set({ headerFooter: open }),
    toolRequest: null,
    requestTool: (request) => set({ toolRequest: request }),
    settleToolRequest: () => set({ toolRequest: null }),
    sendouts: null,
    openSendouts: (dialog) => set({ sendouts: dialog, palette: false }),
    closeSendouts: () => set({ sendouts: null }),
    scenePlaces: {},
    keepScenePlace: (documentId, sceneId) => set((state) => (state.scenePlaces[documentId] === sceneId ? state : { scenePlaces: { ...state.scenePlaces, [documentId]: sceneId } })),
  }));
}
