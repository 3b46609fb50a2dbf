/**
 * The document view: loads one screenplay, shows the editor bound to its shared document, keeps
 * the back end's content JSON current and registers the document session with the workspace.
 * The editor is made anew whenever the project or the document changes.
 */
import { Editor } from '@tiptap/core';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { currentRound } from '../screenplay/revisions';
import { scriptContext, type ScriptContext } from '../screenplay/sceneIndex';
import type { ElementType, ScreenplayMeta } from '../screenplay/contentSchema';
import { Button } from '../shell/controls';
import { useServices, useStores } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { screenplayEditorExtensions } from './assembly';
import { contentJsonLimitMegabytes, loadScreenplay, releaseLoaded, type LoadErrorCode, type LoadedScreenplay } from './document/loader';
import { liveSummary, ProjectionSaver } from '../documents/projectionSaver';
import { sceneIndexOf } from './extensions/sceneIndex';
import { selectCompletion, acceptCompletion, listOpensAbove } from './extensions/completion';
import { editorCanvas } from './pageView/canvas';
import { dictionaryKey } from './extensions/dictionary';
import { afterNextFrame, isOpeningSlice, openInSlices, opensInSlices } from './extensions/openInSlices';
import { skipScrollKeepingWhileOpening } from './extensions/scrollKeeping';
import { ElementMenu } from './ElementMenu';
import { FlowHintBar } from './FlowHintBar';
import { keepListenersOf } from './elementListeners';
import { focusOnOpen } from './focusOnOpen';
import { createKeptAsideStore, DamagedCopyNotice, KeptAsideNotice, type KeptAsideStore } from './KeptAsideNotice';
import { formatCommand } from '../shell/shortcuts/shortcuts';
import { fragmentName, observeScreenplayMeta, readScreenplayMeta } from './sharedDoc';
import { EditorContentBuilder } from './schema/convert';
import { createDocumentViewStore, type DocumentViewStore } from './documentViewStore';
import { ScreenplaySaveStatus } from '../documents/screenplaySaveStatus';
import { createOpenScreenplay, type OpenScreenplay } from './openScreenplay';
import { highlightSource } from './workspace/editorSources';
import { ScriptContextMenu } from './workspace/ScriptContextMenu';
import { AlternatesPanel } from './alternates/AlternatesPanel';
import { createAlternatesPanelStore, createDialogueService, panelPlace, type AlternatesPanelStore } from './alternates/service';
import { createImageInsertion, createImageNoticeStore, type ImageNoticeStore } from './images/insertion';
import { ImageNotice } from './images/ImageNotice';
import { lockOf } from './locks/plugin';
import { attachComments } from './comments/commentsSession';
import { scriptSlots } from './scriptSlots';
import { observeBeatBoard, readBeatBoard } from '../documents/beatBoard';
import { useCompact } from './workspace/useCompact';
import styles from './DocumentView.module.css';
import { currentAuthor } from './access';
import { accessNow, useProjectAccess } from '../cloud/useProjectAccess';
import { FindBar } from './find/FindBar';
import { LockNotice } from './locks/LockNotice';
import { SuggestionBar } from './suggestions/SuggestionBar';
import { createEditorTools, type EditorTools } from './suggestions/editorTools';
import { presenceCursorSource } from '../cloud/presence';

/**
 * What the open view keeps of a load: the script's meta without the elements read back, which the
 * editor takes from the shared document; a second copy of a long script would stay for as long as
 * it is open.
 */
type OpenedScreenplay = Omit<LoadedScreenplay, 'document'> & { meta: ScreenplayMeta };

const opened = ({ document, ...rest }: LoadedScreenplay): OpenedScreenplay => ({ ...rest, meta: document.meta });

type ViewState = { key: string; status: 'loading' } | { key: string; status: 'error'; code: LoadErrorCode } | { key: string; status: 'ready'; loaded: OpenedScreenplay };

function useScreenplay(projectId: string, documentId: string, onLoaded: ((meta: ScreenplayMeta) => void) | undefined): ViewState {
  const { storage } = useServices();
  const { t } = useTranslation();
  const key = `${projectId}/${documentId}`;
  // The name of a version the load keeps of the stored text; its language need not start a load.
  const label = t('editor.storedTextKept.label');
  const keepLabel = useRef(label);
  const [state, setState] = useState<ViewState>({ key, status: 'loading' });
  const loadedListener = useRef(onLoaded);
  useEffect(() => {
    loadedListener.current = onLoaded;
    keepLabel.current = label;
  }, [onLoaded, label]);
  useEffect(() => {
    let cancelled = false;
    let held: OpenedScreenplay | null = null;
    void loadScreenplay(
      storage,
      projectId,
      documentId,
      // The editor view reports the save status, made of both saves, once it stands.
      () => undefined,
      () => cancelled,
      keepLabel.current,
    ).then((result) => {
      if (cancelled) {
        if (result.ok) releaseLoaded(result.loaded);
        return;
      }
      if (!result.ok) setState({ key, status: 'error', code: result.code });
      else {
        held = opened(result.loaded);
        // In the same render as the view, so the page around it has the script's geometry first.
        loadedListener.current?.(held.meta);
        setState({ key, status: 'ready', loaded: held });
      }
    });
    return () => {
      cancelled = true;
      if (held !== null) releaseLoaded(held);
    };
  }, [storage, projectId, documentId, key]);
  return state.key === key ? state : { key, status: 'loading' };
}

export function DocumentView({ projectId, documentId, onLoaded }: { projectId: string; documentId: string; onLoaded?: (meta: ScreenplayMeta) => void }) {
  const { t } = useTranslation();
  const state = useScreenplay(projectId, documentId, onLoaded);
  if (state.status === 'loading') {
    return (
      <p className={styles.status} role="status">
        {t('editor.loading')}
      </p>
    );
  }
  if (state.status === 'error') {
    return (
      <p className={styles.status} role="alert">
        {t(`editor.loadError.${state.code}`, { max: contentJsonLimitMegabytes })}
      </p>
    );
  }
  return <ScreenplayEditor key={state.key} projectId={projectId} documentId={documentId} loaded={state.loaded} />;
}

interface Mounted {
  editor: Editor;
  session: OpenScreenplay;
  store: DocumentViewStore;
  alternates: AlternatesPanelStore;
  imageNotice: ImageNoticeStore;
  tools: EditorTools;
  keptAside: KeptAsideStore;
}

function ScreenplayEditor({ projectId, documentId, loaded }: { projectId: string; documentId: string; loaded: OpenedScreenplay }) {
  const { t, i18n } = useTranslation();
  const { storage, platform, server } = useServices();
  const { settings, workspace, account } = useStores();
  const access = useProjectAccess();
  const host = useRef<HTMLDivElement>(null);
  const [mounted, setMounted] = useState<Mounted | null>(null);
  const meta = loaded.meta;
  const [context] = useState(() => scriptContext(loaded));
  // The layout the editor's index was built with.
  const [indexedWith] = useState(() => loaded.meta);
  const focusMode = useWorkspaceStore((state) => state.focusMode);
  const compact = useCompact();

  useEffect(() => {
    const element = host.current!;
    const store = createDocumentViewStore(meta);
    const doc = loaded.screenplay.doc;
    let rejected = false;
    // The editor once made; the content check may fail while it is being made.
    let made: Editor | null = null;
    let registered: OpenScreenplay | null = null;
    const saveStatus = new ScreenplaySaveStatus((status) => {
      if (registered !== null && workspace.getState().session === registered) workspace.getState().setSaveStatus(status);
    });
    const stopSharedStatus = loaded.screenplay.onStatus((status) => saveStatus.setShared(status));
    const keptAside = createKeptAsideStore(loaded.keptAside);
    const alternates = createAlternatesPanelStore();
    const imageNotice = createImageNoticeStore();
    const writing =
      scriptSlots.hookup?.({
        projectId,
        documentId,
        language: () => store.getState().meta.language,
        index: () => store.getState().index,
        settings,
        workspace,
        account,
        server,
        storage,
      }) ?? null;
    const images = createImageInsertion({
      editor: () => (editor.isDestroyed ? null : editor),
      projectId,
      storage,
      platform,
      canEdit: () => accessNow(workspace).canEdit,
      notice: imageNotice,
      pickTexts: () => ({ title: t('scriptImages.pickTitle'), fileType: t('scriptImages.fileType') }),
    });
    const tools = createEditorTools(t, i18n.language);
    const placeholderText = (type: ElementType, only: boolean): string | null => {
      if (type === 'image') return null;
      if (type === 'scene_heading' && only && store.getState().meta.scriptFormat === undefined) return t('editor.placeholders.firstLine');
      return t(`editor.placeholders.${type}`);
    };
    // Every page gap asks for its label whenever the gaps are drawn; the texts stay per label.
    const pageLabels = new Map<string, string>();
    let keepScroll = () => {};
    let releaseListeners = () => {};
    // A long script is drawn in slices after the editor is made; until the last one stands the
    // editor holds part of it: nothing is edited, saved or offered to the workspace meanwhile.
    const sliced = opensInSlices(doc.getXmlFragment(fragmentName));
    let opening = sliced;
    const editable = () => accessNow(workspace).canEdit && !opening;
    const editor = new Editor({
      // The core's deletion events are heard by nothing here; each update would otherwise replay
      // its steps on the document before it in a task of its own.
      enableCoreExtensions: { delete: false },
      element: (dom) => {
        // Before the view adds its own.
        releaseListeners = keepListenersOf(dom);
        element.append(dom);
        keepScroll = skipScrollKeepingWhileOpening(dom, sliced);
      },
      extensions: screenplayEditorExtensions({
        context,
        flowOptions: () => ({ dialogueEnter: settings.getState().settings['editor.dialogueEnter'], format: store.getState().meta.scriptFormat }),
        ydoc: doc,
        session: store,
        placeholder: placeholderText,
        revisionRound: () => currentRound(store.getState().meta.revisions),
        onElementMenu: () => session.openElementMenu(),
        pageLabel: (label) => {
          let text = pageLabels.get(label);
          if (text === undefined) {
            text = t('editor.pageStart', { page: label });
            pageLabels.set(label, text);
          }
          return text;
        },
        // The editor keeps Escape from the window, so it leaves focus mode here.
        onEscape: () => {
          const held = workspace.getState();
          if (!held.focusMode) return false;
          held.setFocusMode(false);
          return true;
        },
        highlights: highlightSource(workspace),
        remoteCursors: presenceCursorSource(projectId, documentId),
        typewriter: () => settings.getState().settings['editor.typewriter'],
        canEdit: editable,
        ...(opening ? { sharedMapping: new Map() } : {}),
        ...(writing === null ? {} : { counters: writing.counters, writingRecord: writing.recordPlugin }),
        images: {
          projectId: () => projectId,
          storage,
          onFiles: (files, target) => void images.onFiles(files, target),
          texts: (key, value) => (key === 'percent' ? t('scriptImages.percent', { value }) : t(`scriptImages.${key}`)),
        },
        alternates: {
          onOpen: (id, marker) => alternates.setState({ open: panelPlace(editor.view, id, marker) }),
          title: (index, count) => t('dialogue.alternates.markTitle', { index, count }),
        },
        keepAside: keptAside.keep,
        ...tools.assembly,
      }),
      enableContentCheck: true,
      onContentError: ({ error }) => {
        rejected = true;
        console.error('Editor rejected document content; autosave disabled.', error);
        saveStatus.stopSaving();
        // What would be typed now could reach neither the shared document nor the content JSON.
        if (made !== null && !made.isDestroyed) made.setEditable(false);
      },
      editorProps: {
        attributes: { role: 'textbox', 'aria-multiline': 'true', 'aria-label': t('editor.label'), lang: meta.language, class: styles.editor! },
      },
    });
    made = editor;
    if (rejected) editor.setEditable(false);
    // The editor starts with spell checking on; only a differing setting costs a transaction.
    const sendSpellcheck = () => {
      const enabled = settings.getState().settings['editor.spellcheck'];
      if (dictionaryKey.getState(editor.state)?.enabled === enabled) return;
      editor.view.dispatch(editor.state.tr.setMeta(dictionaryKey, { enabled }).setMeta('addToHistory', false));
    };
    sendSpellcheck();
    const stopSettings = settings.subscribe((next, previous) => {
      if (next.settings['editor.spellcheck'] !== previous.settings['editor.spellcheck']) sendSpellcheck();
    });
    let latest = editor.state.doc;
    // Changes to save that came while the script was being drawn.
    let dirtyWhileOpening = false;
    const markDirty = () => {
      if (opening) dirtyWhileOpening = true;
      else saver.markDirty();
    };
    const contents = new EditorContentBuilder();
    const saver = new ProjectionSaver({
      storage,
      projectId,
      documentId,
      revision: loaded.revision,
      source: {
        rejected: () => rejected,
        content: () => (opening ? null : contents.build(latest, store.getState().meta)),
        // The editor's index counts `latest` while the editor's state holds it.
        summary: (content) => (editor.state.doc === latest ? liveSummary(sceneIndexOf(editor.state)?.index, indexedWith, content) : null),
        snapshotIntervalMs: () => settings.getState().settings['autosave.snapshotIntervalMinutes'] * 60000,
      },
      onStatus: (status) => saveStatus.setProjection(status),
      shared: loaded.screenplay.persistence,
    });
    editor.on('transaction', ({ transaction }) => {
      if (!transaction.docChanged) return;
      latest = transaction.doc;
      if (isOpeningSlice(transaction)) return;
      markDirty();
      writing?.changed();
    });
    const stopMeta = observeScreenplayMeta(doc, () => {
      store.setState({ meta: readScreenplayMeta(doc, store.getState().meta) });
      markDirty();
    });
    store.setState({ beats: readBeatBoard(doc) });
    const stopBeats = observeBeatBoard(doc, () => store.setState({ beats: readBeatBoard(doc) }));
    if (loaded.projectionStale) markDirty();
    const keepVersion = async (label: string) => {
      await storage.createSnapshot({ projectId, documentId, kind: 'manual', label });
      workspace.getState().setLastSnapshotAt(Date.now());
    };
    const attached = tools.attach(editor, {
      doc,
      comments: loaded.comments.doc,
      access: () => accessNow(workspace),
      author: () => currentAuthor(account.getState().user, settings.getState().settings['comments.author']),
      suggestingSwitch: () => workspace.getState().suggesting,
      onSwitchChange: (listener) => workspace.subscribe((next, previous) => next.suggesting !== previous.suggesting && listener()),
    });
    // The keymap's element-menu key reaches `session` only once the editor exists.
    const session = createOpenScreenplay({
      documentId,
      editor,
      store,
      ydoc: doc,
      persistence: loaded.screenplay.persistence,
      saver,
      keepVersion,
      extra: attached.session,
      savingOff: () => saveStatus.savingOff,
    });
    const detachWriting = writing?.attach(editor, session) ?? (() => {});
    let unregister = () => {};
    session.dialogue = createDialogueService({
      view: () => (editor.isDestroyed ? null : editor.view),
      doc,
      canEdit: () => accessNow(workspace).canEdit,
      panel: alternates,
      locked: (id) => !editor.isDestroyed && lockOf(editor.state, id) !== undefined,
      onLocked: (id) => {
        const lock = editor.isDestroyed ? undefined : lockOf(editor.state, id);
        if (lock !== undefined) tools.lockRefusals.getState().report({ kind: 'edit', elementId: id, lock });
      },
    });
    session.insertImageFromFile = () => void images.insertFromFile();
    session.comments = attachComments({
      editor,
      documentDoc: doc,
      commentsDoc: loaded.comments.doc,
      store,
      access: () => accessNow(workspace),
      user: () => account.getState().user,
      configuredAuthor: () => settings.getState().settings['comments.author'],
    });
    const ready = () => {
      opening = false;
      if (sliced) keepScroll();
      latest = editor.state.doc;
      if (dirtyWhileOpening) saver.markDirty();
      unregister = workspace.getState().registerSession(session);
      registered = session;
      workspace.getState().setSaveStatus(saveStatus.current);
      setMounted({ editor, session, store, tools, alternates, imageNotice, keptAside: keptAside.store });
    };
    let stopOpening = () => {};
    // The caret is there with the first slice: a key typed meanwhile draws the rest and acts.
    if (sliced) stopOpening = openInSlices(editor.view, ready, () => focusOnOpen(editor));
    // A short script stands whole at once: the caret goes in, the session registers and the
    // workspace's panels draw with it in a task after the editor's first frame rather than in the
    // one that made the editor (the focus would lay the new page out there, before its frame).
    else
      stopOpening = afterNextFrame(() => {
        focusOnOpen(editor);
        ready();
      });
    return () => {
      stopOpening();
      stopSharedStatus();
      unregister();
      detachWriting();
      attached.stop();
      session.comments?.dispose();
      writing?.dispose();
      stopMeta();
      stopBeats();
      stopSettings();
      keepScroll();
      const dom = editor.view.dom;
      editor.destroy();
      // Whatever still holds the editor's element (a focus scope of the page shown next) holds
      // nothing of the editor through it: neither a listener nor the script drawn in it.
      releaseListeners();
      dom.replaceChildren();
      const revision = saver.revision;
      void saver
        .flush()
        // The view shown next (the folder's scenes and elements) may have read the script before
        // this save landed: the project's entry of the script names the saved revision.
        .then(() => {
          const saved = saver.lastSaved;
          if (saved !== null && saved.revision !== revision) workspace.getState().documentSaved(projectId, documentId, saved);
        })
        .catch((failure: unknown) => console.error('Final save failed.', failure))
        .finally(() => saver.dispose());
      setMounted(null);
    };
    // The rights are read where they are used: a new role (a member taken out of the team or
    // added back) keeps the editor, its caret and what is being typed.
  }, [account, context, documentId, indexedWith, i18n.language, loaded, meta, platform, projectId, server, settings, storage, t, workspace]);

  return (
    <div className={styles.view}>
      {mounted !== null && <KeptAsideNotice store={mounted.keptAside} />}
      {mounted !== null && loaded.storedTextKept !== null && <StoredTextNotice label={loaded.storedTextKept.label} />}
      {mounted !== null && loaded.damagedKept !== null && <DamagedCopyNotice kept={loaded.damagedKept} />}
      {mounted !== null && <FindBar editor={mounted.editor} store={mounted.tools.find} canEdit={access.canEdit} />}
      <div className={styles.canvas} data-region="editor">
        <div
          className={styles.page}
          data-screenplay-page=""
          data-script-format={meta.scriptFormat ?? 'screenplay'}
          data-format-profile={meta.formatProfile}
        >
          {/* Stands where the editor's box starts, so that the label needs no layout read to be placed. */}
          <div className={styles.gutterAnchor}>{mounted !== null && <GutterLabel session={mounted.session} />}</div>
          <div ref={host} />
          {mounted !== null && <SuggestionList editor={mounted.editor} store={mounted.store} context={context} />}
          {mounted !== null && <ElementMenu session={mounted.session} />}
          {mounted !== null && (
            <AlternatesPanel editor={mounted.editor} doc={loaded.screenplay.doc} service={mounted.session.dialogue!} panel={mounted.alternates} canEdit={access.canEdit} />
          )}
        </div>
      </div>
      {mounted !== null && <ImageNotice store={mounted.imageNotice} />}
      {mounted !== null && <SuggestionBar list={mounted.tools.suggestionList} access={access} onStop={() => workspace.getState().setSuggesting(false)} />}
      {mounted !== null && !focusMode && !compact && <FlowHintBar store={mounted.store} suggestions={mounted.tools.suggestionList} />}
      {mounted !== null && <LockNotice store={mounted.tools.lockRefusals} />}
      {mounted !== null && (
        <ScriptContextMenu view={mounted.editor.view} doc={loaded.screenplay.doc} locale={context.conventions.locale} lineLocks={mounted.session.lineLocks} />
      )}
      {mounted !== null && <ElementAnnouncement store={mounted.store} />}
    </div>
  );
}

/** Says that the stored text held words the shared document lacked, and where they are kept. */
function StoredTextNotice({ label }: { label: string }) {
  const { t } = useTranslation();
  const [dismissed, setDismissed] = useState(false);
  if (dismissed) return null;
  return (
    <div className={styles.keptAside} role="alert" data-testid="stored-text-notice">
      <span>{t('editor.storedTextKept.text', { label })}</span>
      <Button size="sm" variant="ghost" onPress={() => setDismissed(true)}>
        {t('editor.keptAside.dismiss')}
      </Button>
    </div>
  );
}

/** Placed from the top of the editor's own box, which element tops are measured from. */
function GutterLabel({ session }: { session: OpenScreenplay }) {
  const { t } = useTranslation();
  const current = useStore(session.store, (state) => state.current);
  if (current === null) return null;
  return (
    <button
      type="button"
      tabIndex={-1}
      className={styles.gutter}
      style={{ top: current.top }}
      data-testid="gutter-label"
      title={`${t('editor.elementMenu.open')} (${formatCommand('editor.elementMenu', { mod: t('keys.mod'), shift: t('keys.shift'), alt: t('keys.alt') })})`}
      onMouseDown={(event) => {
        event.preventDefault();
        session.openElementMenu();
      }}
    >
      {t(`editor.elements.${current.type}`)}
    </button>
  );
}

function ElementAnnouncement({ store }: { store: DocumentViewStore }) {
  const { t } = useTranslation();
  const type = useStore(store, (state) => state.current?.type ?? null);
  return (
    <span className={styles.visuallyHidden} aria-live="polite">
      {type === null ? '' : t('editor.announce', { element: t(`editor.elements.${type}`) })}
    </span>
  );
}

function SuggestionList({ editor, store, context }: { editor: Editor; store: DocumentViewStore; context: ScriptContext }) {
  const { t } = useTranslation();
  const suggestions = useStore(store, (state) => state.suggestions);
  const list = useRef<HTMLUListElement | null>(null);
  const [above, setAbove] = useState(false);
  // Where the list fits: under its line, or above it on the last lines the canvas shows.
  useLayoutEffect(() => {
    const element = list.current;
    const page = element?.closest('[data-screenplay-page]');
    const canvas = editorCanvas(editor.view);
    if (suggestions === null || element === null || !(page instanceof HTMLElement) || canvas === null) return;
    const pageTop = page.getBoundingClientRect().top;
    const shown = canvas.getBoundingClientRect();
    const shownBottom = shown.top + canvas.clientHeight;
    setAbove(listOpensAbove(element.offsetHeight, shownBottom - (pageTop + suggestions.top), pageTop + suggestions.above - shown.top));
  }, [suggestions, editor]);
  if (suggestions === null) return null;
  const take = (index: number) => {
    const view = editor.view;
    selectCompletion(index)(view.state, view.dispatch);
    acceptCompletion(context.conventions, true)(view.state, view.dispatch);
    view.focus();
  };
  return (
    <ul
      id="editor-suggestions"
      role="listbox"
      aria-label={t(`editor.suggestions.${suggestions.kind}`)}
      ref={list}
      className={styles.suggestions}
      data-above={above ? 'true' : undefined}
      style={above ? { left: suggestions.left, top: suggestions.above, transform: 'translateY(-100%)' } : { left: suggestions.left, top: suggestions.top }}
    >
      {suggestions.items.map((item, index) => (
        <li
          key={item}
          id={`editor-suggestions-${index}`}
          role="option"
          aria-selected={index === suggestions.index}
          onMouseDown={(event) => {
            event.preventDefault();
            take(index);
          }}
        >
          {item}
        </li>
      ))}
      <li className={styles.hint} aria-hidden="true">
        {t('editor.suggestions.hint')}
      </li>
    </ul>
  );
}

