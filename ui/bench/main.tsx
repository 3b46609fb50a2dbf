/**
 * The page of the browser benchmarks. It exposes `window.quillhavenBench`, whose measurements
 * the runner (bench/ui-browser.mjs) calls one after the other; each returns its samples in
 * milliseconds and leaves the statistics to the runner. Nothing here judges a time.
 *
 * The library view renders as in the program: the production build of React, the real German
 * texts, the providers of the interface's root, the global style sheet and fonts, the desktop
 * adapters over a scripted host bridge, and fresh stores per sample whose library is already
 * listed. The project route opens a generated series the same way; its host answers every
 * content read with a long screenplay and counts the reads.
 */
import '../shell/zodConfig';
import '../shell/global.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nProvider } from 'react-aria-components';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { AccountStoreProvider } from '../account/AccountContext';
import { createTextService, type TextService } from '../i18n/textService';
import { LibraryView } from '../library/LibraryView';
import { ProjectRoute } from '../library/ProjectRoute';
import { serializeContent } from '../screenplay/content';
import { scriptContext, indexContent } from '../screenplay/sceneIndex';
import { emptyCatalogLookup } from '../production/breakdown/catalog';
import { buildReport, reportKinds, type ReportKind } from '../production/reports/reportTables';
import { AppProvider } from '../app/AppProvider';
import { selectHost } from '../app/selectHost';
import { createStores } from '../app/stores';
import { type Services } from '../shell/services';
import { createHostBridge } from '../shell/bridge';
import type { LibraryEntry, ProjectStructure } from '../shell/records';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { normalizeSettings } from '../app/settings';
import '../app/slots';
import { FakeHost } from '../shell/testing/fakeBridge';
import { applyTheme } from '../shell/theme';
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import * as Y from 'yjs';
import { screenplayEditorExtensions } from '../editor/assembly';
import { seedScreenplayDoc } from '../editor/sharedDoc';
import { elementCount, elementIndexAt, forEachElement } from '../editor/schema/elements';
import { createDocumentViewStore } from '../editor/documentViewStore';
import editorStyles from '../editor/DocumentView.module.css';
import { Fountain } from 'fountain-js';
import { writeFdx } from '../export/fdx';
import { writeFountain } from '../export/fountain';
import { readFdx } from '../import/fdx';
import { readFountain } from '../import/fountain';
import { checkImportResult, defaultImportWork, ImportBudget, ImportFormatError, importTimeLimitMs, optionsFor } from '../import/frame';
import { readFileBytes } from '../import/importRead';
import { readXml } from '../import/xml';
import { effectiveZoom, pageGeometry } from '../editor/pageView/geometry';
import '../editor/pageView/page.css';
import { setTagColors } from '../editor/pageView/tagColors';
import { breakdownCategories, type BreakdownCategory } from '../screenplay/contentSchema';
import { cachedEntries, generateScript, rebuildAfterOneEdit } from '../screenplay/testing/generatedScript';
import { generateLibrary, generateSeries } from './libraryEntries';
import { cardsFirstRender, type CardsResult } from './cardsView';
import { buildCostTable, costModel, generatedBudget, reportPdfBesideScript, reportSwitches, type PdfPair } from './reportsBench';
import { stripboardDragClose, stripboardDragOpen, stripboardFirstRender, stripboardFramesStart, stripboardFramesStop } from './stripboardView';
import { DocumentView } from '../editor/DocumentView';
import { EditorCanvas } from '../editor/workspace/WorkspaceView';
import { bytesToBase64 } from '../shell/base64';
import { createStore } from 'zustand/vanilla';
import { createSettingsStore } from '../shell/settingsStore';
import { startStamping } from '../writing/stampTracking';
import { WritingRecordSink } from '../writing/writingRecord';
import { writingRecordPlugin } from '../writing/editor/writingRecordPlugin';
import { startWritingProofFeed } from '../writing/proof/proofFeed';

export type Rounds = { warmup: number; samples: number };

export type SceneIndexResult = {
  script: { pages: number; elements: number; scenes: number; words: number };
  full: number[];
  edit: number[];
};

/** One first render, split at its milestones, each counted from the call to `render`. */
export type RenderSample = { commit: number; layout: number; frame: number };

export type LibraryResult = { projects: number; cards: number; samples: RenderSample[] };

/**
 * `commit` is when every season's list has drawn the rows in view; `drawn` counts the rows drawn
 * by the frame, `gapsInView` the places of rows not drawn that the frame shows (none, or the
 * figures do not count).
 */
export type ProjectRouteSample = RenderSample & { drawn: number; gapsInView: number; contentReads: number };

export type ProjectRouteSetup = { episodes: number; contentBytes: number };

export type BenchApi = {
  mode: string;
  sceneIndex(rounds: Rounds): SceneIndexResult;
  /** Each report table built from the scene index of a generated script, beside that index's own build. */
  reportTables(rounds: Rounds): ReportTablesResult;
  reportPdf(rounds: Rounds): Promise<PdfPair & { pages: number }>;
  /** The reports dialog switched to another report, each sample to the painted frame. */
  reportSwitches(rounds: Rounds): Promise<{ kinds: number; samples: number[] }>;
  importReaders(rounds: Rounds): ImportReadersResult;
  /** Whole reads (decoding, language guess, reader, content check) of Fountain files near the size limit. */
  importLarge(rounds: Rounds): Promise<LargeImportResult>;
  libraryFirstRender(rounds: Rounds & { projects: number }): Promise<LibraryResult>;
  /**
   * With `proof`, the writing record plugin and the proof feed run as in the document view; with
   * `breakdown`, 500 runs marked for 200 elements, coloured by category or not.
   */
  editorOpen(pages: number, proof?: boolean, breakdown?: { show: boolean }): Promise<EditorScript>;
  /** A peer's update of that many actions into the open editor, applied in the next task. */
  editorPeerUpdate(count: number, at: 'end' | 'caret' | 'paste'): void;
  /** The page's longest stall since `editorPeerUpdate`. */
  editorStall(): number;
  editorShows(text: string): boolean;
  editorHolds(text: string): boolean;
  /** A paste of that many lines (of about `chars` characters) at the caret, or the undo of the last change, in the next task. */
  editorPaste(count: number, undo?: boolean, chars?: number): void;
  /** Whether the open editor is still drawing a change in slices. */
  editorBusy(): boolean;
  /** Destroys the editor of `editorOpen`. */
  editorClose(): void;
  /** Openings of the document view on a generated script, the first one apart. */
  documentOpenings(pages: number, rounds: Rounds): Promise<DocumentOpenings>;
  /** One more opening of the script of `documentOpenings`, closed again after its first frame. */
  documentOpen(persisted: boolean): Promise<OpenSample>;
  /** One more opening of that script, left mounted until `documentClose`. */
  documentHold(persisted: boolean): Promise<OpenSample>;
  documentClose(): void;
  editorSamples(): number[];
  /** How many key presses have been measured since the samples were last taken. */
  editorSampleCount(): number;
  /** Generates the series and its screenplay once; answers what it made. */
  projectRoutePrepare(episodes: number, pages: number): Promise<ProjectRouteSetup>;
  /** Opens the project route into a fresh root and leaves it mounted until `projectRouteClose`. */
  projectRouteOpen(): Promise<ProjectRouteSample>;
  /** How many episodes the open project route lists by now. */
  projectRouteListed(): number;
  projectRouteClose(): void;
  cardsFirstRender(rounds: Rounds, scenes?: number): Promise<CardsResult>;
  stripboardFirstRender(rounds: Rounds, scenes: number): Promise<CardsResult>;
  stripboardDragOpen(scenes: number): Promise<void>;
  stripboardFramesStart(): void;
  stripboardFramesStop(): number[];
  stripboardDragClose(): void;
};

/** One generated file near the import's size limit: its size, what the read made of it, the times. */
export type LargeImport = { bytes: number; outcome: string; samples: number[] };
export type LargeImportResult = { script: LargeImport; paragraphs: LargeImport };

export type ImportReadersResult = {
  pages: number;
  fountainBytes: number;
  fdxBytes: number;
  fountain: number[];
  fdx: number[];
  xml: number[];
  /** Both readers with the content schema check every import ends with. */
  fountainChecked: number[];
  fdxChecked: number[];
  independent: number[];
};

/**
 * One opening, each milestone counted from the render: the view shows the editor's region (the
 * script is loaded), the editor has drawn its elements, the first frame after that is painted.
 */
/** `whole`: until the editor holds every element (a long script opens in slices); `longestTask`: the longest task meanwhile. */
export type OpenSample = { loaded: number; mounted: number; frame: number; whole: number; longestTask: number };

export type EditorScript = { pages: number; elements: number; openMs: number };

/**
 * The openings of the document view as the workspace mounts it: the first one, then interleaved
 * samples of a script whose shared state is stored and of one whose shared document is new.
 */
export type DocumentOpenings = { pages: number; first: OpenSample; persisted: OpenSample[]; fresh: OpenSample[]; contentBytes: number; stateBytes: number };

declare global {
  interface Window {
    quillhavenBench?: BenchApi;
    /** Present when Chromium runs with --js-flags=--expose-gc. */
    gc?: () => void;
  }
}

function timeEach(rounds: Rounds, work: () => unknown): number[] {
  for (let i = 0; i < rounds.warmup; i += 1) work();
  const samples: number[] = [];
  for (let i = 0; i < rounds.samples; i += 1) {
    const start = performance.now();
    work();
    samples.push(performance.now() - start);
  }
  return samples;
}

/** Reading a generated 120-page script as Fountain and as FDX, and the independent parser on the same Fountain text. */
function importReaders(rounds: Rounds): ImportReadersResult {
  const content = generateScript(120);
  const fountainText = writeFountain(content);
  const fdxBytes = new TextEncoder().encode(writeFdx(content));
  const options = optionsFor('en', 'Bench');
  return {
    pages: indexContent(content).pagination.pageCount,
    fountainBytes: fountainText.length,
    fdxBytes: fdxBytes.length,
    fountain: timeEach(rounds, () => readFountain(fountainText, options)),
    fdx: timeEach(rounds, () => readFdx(readXml(fdxBytes), options)),
    xml: timeEach(rounds, () => readXml(fdxBytes)),
    fountainChecked: timeEach(rounds, () => checkImportResult(readFountain(fountainText, options))),
    fdxChecked: timeEach(rounds, () => checkImportResult(readFdx(readXml(fdxBytes), options))),
    independent: timeEach(rounds, () => new Fountain().parse(fountainText, true)),
  };
}

const largeImportBytes = 24 * 1000 * 1000;

/** `unit` repeated until the text holds `bytes` UTF-8 bytes (the units are ASCII). */
const repeatedTo = (unit: string, bytes: number) => unit.repeat(Math.max(1, Math.floor(bytes / unit.length)));

/**
 * A 24 MB Fountain file read whole, twice: the generated 120-page script over and over (more
 * elements than any script has, so the read ends refused), and scenes of long action paragraphs
 * (read to the end).
 */
async function importLarge(rounds: Rounds): Promise<LargeImportResult> {
  const script = writeFountain(generateScript(120));
  const sentence = 'The rain keeps on over the harbour while the lights of the ferry come and go again. ';
  const scene = `INT. HALL - NIGHT\n\n${Array.from({ length: 6 }, () => sentence.repeat(30).trim()).join('\n\n')}\n\n`;
  const measure = async (text: string): Promise<LargeImport> => {
    const bytes = new TextEncoder().encode(text);
    let outcome = '';
    const once = async () => {
      try {
        const read = await readFileBytes('large.fountain', bytes, new ImportBudget(defaultImportWork, Date.now() + importTimeLimitMs));
        outcome = `${read.result.document.elements.length} elements`;
      } catch (failure) {
        outcome = failure instanceof ImportFormatError ? `refused: ${failure.reason} (${failure.message})` : String(failure);
      }
    };
    for (let i = 0; i < rounds.warmup; i += 1) await once();
    const samples: number[] = [];
    for (let i = 0; i < rounds.samples; i += 1) {
      const start = performance.now();
      await once();
      samples.push(performance.now() - start);
    }
    return { bytes: bytes.length, outcome, samples };
  };
  return { script: await measure(repeatedTo(script, largeImportBytes)), paragraphs: await measure(repeatedTo(scene, largeImportBytes)) };
}

function sceneIndex(rounds: Rounds): SceneIndexResult {
  const content = generateScript(150);
  const context = scriptContext(content);
  const entries = cachedEntries(content, context);
  const index = indexContent(content);
  return {
    script: {
      pages: index.pagination.pageCount,
      elements: content.elements.length,
      scenes: index.totals.scenes,
      words: index.totals.words,
    },
    full: timeEach(rounds, () => indexContent(content)),
    edit: timeEach(rounds, () => rebuildAfterOneEdit(entries, context)),
  };
}

export type ReportTablesResult = {
  scenes: number;
  budgetLines: number;
  index: number[];
  reports: Record<ReportKind, number[]>;
  /** The cost per scene whole: its model (scene facts, day counts, plan of the budget), each scene's estimate and the table. */
  cost: number[];
  /** The estimates and the table alone, as the dialog redoes them over a model it keeps. */
  costTable: number[];
  costRows: number;
};

const reportBudgetLines = 300;
const reportOptions = { labels: (key: string) => key, subtitle: '', locale: 'de-DE', actors: new Map<string, string>(), lookup: emptyCatalogLookup, genders: new Map() };

function reportTables(rounds: Rounds): ReportTablesResult {
  const content = generateScript(150);
  const index = indexContent(content);
  const reports = Object.fromEntries(reportKinds.map((kind) => [kind, timeEach(rounds, () => buildReport(kind, index, reportOptions))])) as Record<ReportKind, number[]>;
  const budget = generatedBudget(index, reportBudgetLines);
  const model = costModel(index, budget);
  return {
    scenes: index.totals.scenes,
    budgetLines: budget.lines.length,
    index: timeEach(rounds, () => indexContent(content)),
    reports,
    cost: timeEach(rounds, () => buildCostTable(costModel(index, budget))),
    costTable: timeEach(rounds, () => buildCostTable(model)),
    costRows: buildCostTable(model).rows.length,
  };
}

/** The scene report's PDF beside the PDF of the 150-page script it was built from. */
function reportPdf(rounds: Rounds): Promise<PdfPair & { pages: number }> {
  const content = generateScript(150);
  content.meta.titlePage = { ...content.meta.titlePage, title: 'Bench', authors: ['A. Writer'] };
  const index = indexContent(content);
  return reportPdfBesideScript(content, buildReport('scenes', index, reportOptions), rounds).then((pair) => ({ ...pair, pages: index.pagination.pageCount }));
}

/** Resolves in the first task after the next frame was produced, with the time then. */
const afterNextFrame = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );

async function afterFrames(count: number): Promise<void> {
  for (let i = 0; i < count; i += 1) await afterNextFrame();
}

const signedIn = { user: { id: 'u1', name: 'Ada Lovelace', email: 'ada@example.invalid' }, expired: false };

function libraryServices(): Services {
  const host = new FakeHost();
  host.reply('app_info', { version: '0.6.0', libraryDir: '/library', projectsDir: '/library/projects', legacyLibraryPending: false });
  host.reply('plugin:window|set_title', null);
  // The store is listed before the view mounts; the view's own refresh stays unanswered so the
  // measured frame holds exactly one render of the list.
  host.on('library_list_projects', () => new Promise(() => undefined));
  const { storage, platform, account, cloud, server } = selectHost(createHostBridge(host), () => 'de');
  return { storage, platform, account, cloud, server };
}

async function renderOnce(texts: TextService, projects: LibraryEntry[]): Promise<RenderSample & { cards: number }> {
  const services = libraryServices();
  const stores = createStores(services, normalizeSettings({}, window.innerWidth), signedIn);
  stores.library.setState({ status: 'ready', projects, error: null });
  const container = document.createElement('div');
  container.id = 'root';
  document.body.append(container);
  window.gc?.();
  // Start right after a frame, as a task of its own.
  await afterNextFrame();

  const root = createRoot(container);
  const cards = () => container.querySelectorAll('[role="grid"] [role="row"]').length;
  // The grid lays out only the cards in view, once it knows its size; the first delivery of DOM
  // changes that shows cards marks the end of the commit that rendered them.
  const allCards = new Promise<number>((resolve) => {
    const observer = new MutationObserver(() => {
      if (cards() === 0) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(container, { childList: true, subtree: true });
  });
  const start = performance.now();
  root.render(
    <StrictMode>
      <I18nextProvider i18n={texts}>
        <I18nProvider locale="de-DE">
          <AppProvider services={services} stores={stores}>
            <AccountStoreProvider store={stores.account}>
              <MemoryRouter>
                <LibraryView />
              </MemoryRouter>
            </AccountStoreProvider>
          </AppProvider>
        </I18nProvider>
      </I18nextProvider>
    </StrictMode>,
  );
  // A grid that never completes ends the wait after a few seconds of frames; the count below
  // then reports it.
  const committed = await Promise.race([allCards, afterFrames(300).then(() => Number.NaN)]);
  // Style and layout of the committed tree, forced here so that the figure can be told apart
  // from the wait for the frame and its paint.
  void container.getBoundingClientRect().height;
  void document.body.offsetHeight;
  const laidOut = performance.now();
  const framed = await afterNextFrame();
  const rendered = cards();
  root.unmount();
  container.remove();
  return { commit: committed - start, layout: laidOut - start, frame: framed - start, cards: rendered };
}

async function libraryFirstRender(rounds: Rounds & { projects: number }): Promise<LibraryResult> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const texts = await createTextService('de');
  const projects = generateLibrary(rounds.projects, Date.now());
  const samples: RenderSample[] = [];
  let cards = 0;
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    const { cards: rendered, ...sample } = await renderOnce(texts, projects);
    if (rendered === 0) throw new Error(`no card of ${rounds.projects} rendered`);
    cards = rendered;
    if (i >= rounds.warmup) samples.push(sample);
    // The faces the cards use load during the first render; samples start with them in place.
    else await document.fonts.ready;
  }
  return { projects: rounds.projects, cards, samples };
}

type ProjectRouteFixture = { texts: TextService; structure: ProjectStructure; contentJson: string };
let projectFixture: ProjectRouteFixture | null = null;
let openRoute: (() => void) | null = null;

async function projectRoutePrepare(episodes: number, pages: number): Promise<ProjectRouteSetup> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const contentJson = serializeContent(generateScript(pages));
  projectFixture = { texts: await createTextService('de'), structure: generateSeries(episodes, Date.now()), contentJson };
  return { episodes, contentBytes: new TextEncoder().encode(contentJson).length };
}

function projectServices(fixture: ProjectRouteFixture, reads: { count: number }): Services {
  const host = new FakeHost();
  host.reply('plugin:window|set_title', null);
  host.reply('project_open', fixture.structure);
  host.reply('project_close', null);
  host.on('document_load', (args) => {
    reads.count += 1;
    return { id: args.documentId, kind: 'screenplay', title: '', revision: 1, contentJson: fixture.contentJson, contentVersion: 1, updatedAt: 1 };
  });
  const { storage, platform, account, cloud, server } = selectHost(createHostBridge(host), () => 'de');
  return { storage, platform, account, cloud, server };
}

async function projectRouteOpen(): Promise<ProjectRouteSample> {
  const fixture = projectFixture;
  if (!fixture) throw new Error('projectRoutePrepare first');
  projectRouteClose();
  const reads = { count: 0 };
  const services = projectServices(fixture, reads);
  const stores = createStores(services, normalizeSettings({}, window.innerWidth), signedIn);
  const container = document.createElement('div');
  container.id = 'root';
  document.body.append(container);
  window.gc?.();
  await afterNextFrame();

  const root = createRoot(container);
  const seasons = fixture.structure.seasons.length;
  const inView = () => {
    const grids = container.querySelectorAll('[role="grid"]');
    return grids.length === seasons && [...grids].every((grid) => grid.getAttribute('data-drawn') !== 'none');
  };
  const allInView = new Promise<number>((resolve) => {
    const observer = new MutationObserver(() => {
      if (!inView()) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(container, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-drawn'] });
  });
  performance.mark('route-open');
  const start = performance.now();
  root.render(
    <StrictMode>
      <I18nextProvider i18n={fixture.texts}>
        <I18nProvider locale="de-DE">
          <AppProvider services={services} stores={stores}>
            <AccountStoreProvider store={stores.account}>
              <MemoryRouter initialEntries={[`/project/${fixture.structure.id}`]}>
                <Routes>
                  <Route path="/project/:projectId" element={<ProjectRoute />} />
                </Routes>
              </MemoryRouter>
            </AccountStoreProvider>
          </AppProvider>
        </I18nProvider>
      </I18nextProvider>
    </StrictMode>,
  );
  const committed = await Promise.race([allInView, afterFrames(300).then(() => Number.NaN)]);
  void container.getBoundingClientRect().height;
  void document.body.offsetHeight;
  const laidOut = performance.now();
  const framed = await afterNextFrame();
  performance.mark('route-painted');
  const drawn = container.querySelectorAll('[data-ledger-title]').length;
  const gapsInView = [...container.querySelectorAll('[role="grid"] > [aria-hidden="true"]')].filter((gap) => {
    const { top, bottom } = gap.getBoundingClientRect();
    return bottom > 0 && top < window.innerHeight;
  }).length;
  openRoute = () => {
    root.unmount();
    container.remove();
  };
  return { commit: committed - start, layout: laidOut - start, frame: framed - start, drawn, gapsInView, contentReads: reads.count };
}

function projectRouteListed(): number {
  return document.querySelectorAll('#root [data-ledger-title]').length;
}

function projectRouteClose(): void {
  openRoute?.();
  openRoute = null;
}

type DocumentFixture = { texts: TextService; contentJson: string; state: string; title: string };
let documentFixture: DocumentFixture | null = null;
let documentOpens = 0;

/** The host of one opening: the stored content JSON, the stored shared state or none, an empty comments document. */
function documentServices(fixture: DocumentFixture, persisted: boolean): Services {
  const host = new FakeHost();
  host.on('document_load', (args) => ({ id: args.documentId, kind: 'screenplay', title: fixture.title, revision: 1, contentJson: fixture.contentJson, contentVersion: 1, updatedAt: 1 }));
  host.on('ydoc_load', (args) => {
    const stored = persisted && String(args.docName).startsWith('document:');
    return { state: stored ? fixture.state : null, updates: [], lastSeq: 0 };
  });
  host.reply('ydoc_compact', null);
  host.reply('ydoc_append', { seq: 1 });
  host.reply('document_save', { revision: 2, updatedAt: 2 });
  host.reply('settings_set', null);
  const { storage, platform, account, cloud, server } = selectHost(createHostBridge(host), () => 'de');
  return { storage, platform, account, cloud, server };
}

/**
 * One opening of the document route's editor region as the workspace mounts it (its page canvas
 * in the open session's geometry, the document view: content read, shared document, the editor
 * with every plugin), from the render to the first task after the frame that shows the page with
 * its elements. Each opening takes a project of its own, so that no shared document is still held
 * from the one before. Leaves the view mounted until the next call or `closeDocument`.
 */
async function openDocument(persisted: boolean): Promise<OpenSample> {
  const fixture = documentFixture;
  if (!fixture) throw new Error('editorOpen first');
  closeDocument();
  const services = documentServices(fixture, persisted);
  const stores = createStores(services, normalizeSettings({}, window.innerWidth), signedIn);
  const container = document.createElement('div');
  container.id = 'root';
  container.style.height = '100vh';
  container.style.display = 'flex';
  document.body.append(container);
  window.gc?.();
  await afterNextFrame();
  const root = createRoot(container);
  const elements = () => container.querySelector('.ProseMirror')?.childElementCount ?? 0;
  let loaded = Number.NaN;
  let mounted = Number.NaN;
  const shown = new Promise<void>((resolve) => {
    const observer = new MutationObserver(() => {
      if (Number.isNaN(loaded) && container.querySelector('[data-region="editor"]') !== null) loaded = performance.now();
      if (elements() === 0) return;
      mounted = performance.now();
      observer.disconnect();
      resolve();
    });
    observer.observe(container, { childList: true, subtree: true });
  });
  documentOpens += 1;
  const projectId = `bench-${documentOpens}`;
  const tasks: number[] = [];
  const longTasks = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push(entry.duration);
  });
  longTasks.observe({ type: 'longtask' });
  const start = performance.now();
  root.render(
    <StrictMode>
      <I18nextProvider i18n={fixture.texts}>
        <I18nProvider locale="de-DE">
          <AppProvider services={services} stores={stores}>
            <AccountStoreProvider store={stores.account}>
              <EditorCanvas DocumentView={DocumentView} projectId={projectId} documentId="script" />
            </AccountStoreProvider>
          </AppProvider>
        </I18nProvider>
      </I18nextProvider>
    </StrictMode>,
  );
  const ready = await Promise.race([shown.then(() => true), afterFrames(600).then(() => false)]);
  if (!ready) throw new Error('the document view showed no element');
  const framed = await afterNextFrame();
  const editorDom = () => container.querySelector('.ProseMirror');
  for (let frames = 0; editorDom()?.hasAttribute('aria-busy') === true && frames < 1200; frames += 1) await afterNextFrame();
  const whole = performance.now();
  await afterNextFrame();
  for (const entry of longTasks.takeRecords()) tasks.push(entry.duration);
  longTasks.disconnect();
  openedDocument = () => {
    root.unmount();
    container.remove();
  };
  return { frame: framed - start, loaded: loaded - start, mounted: mounted - start, whole: whole - start, longestTask: Math.max(0, ...tasks) };
}

let openedDocument: (() => void) | null = null;
function closeDocument(): void {
  openedDocument?.();
  openedDocument = null;
}

async function documentOpen(persisted: boolean): Promise<OpenSample> {
  const sample = await openDocument(persisted);
  closeDocument();
  return sample;
}

async function prepareDocument(content: ScreenplayContent): Promise<DocumentFixture> {
  const ydoc = new Y.Doc();
  seedScreenplayDoc(ydoc, content);
  const state = bytesToBase64(Y.encodeStateAsUpdate(ydoc));
  ydoc.destroy();
  return { texts: await createTextService('de'), contentJson: serializeContent(content), state, title: content.meta.titlePage.title };
}

async function documentOpenings(pages: number, rounds: Rounds): Promise<DocumentOpenings> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const content = generateScript(pages);
  documentFixture = await prepareDocument(content);
  const first = await documentOpen(true);
  const persisted: OpenSample[] = [];
  const fresh: OpenSample[] = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    const stored = await documentOpen(true);
    const opened = await documentOpen(false);
    if (i < rounds.warmup) continue;
    persisted.push(stored);
    fresh.push(opened);
  }
  return {
    pages: indexContent(content).pagination.pageCount,
    first,
    persisted,
    fresh,
    contentBytes: new TextEncoder().encode(documentFixture.contentJson).length,
    stateBytes: Math.floor((documentFixture.state.length * 3) / 4),
  };
}

// The proof feed of the document view with stamping switched on, signed in, against a service
// that takes every stamp; the settings are kept in memory.
function startProofFeed(sink: WritingRecordSink): () => void {
  const settings = createSettingsStore({ setSetting: async () => undefined }, normalizeSettings({}, window.innerWidth));
  const scriptKey = 'bench-project/bench-document';
  settings.getState().set('proof.stamps', startStamping(settings.getState().settings['proof.stamps'], scriptKey, Date.now()));
  return startWritingProofFeed({
    projectId: 'bench-project',
    documentId: 'bench-document',
    sink,
    settings,
    workspace: createStore(() => ({ lastSnapshotAt: null as number | null })),
    account: createStore(() => ({ user: { id: 'u1', name: 'Bench', email: 'bench@example.invalid' }, expired: false })),
    server: { available: true, proof: { stamp: async () => { throw new Error('no version is kept while typing'); } } },
    storage: { listSnapshots: async () => [], loadSnapshot: async () => { throw new Error('no version is kept while typing'); } },
  });
}

// Key press to the next painted frame, per key: from the event's own time stamp to the first
// task after the frame that follows the editor's handling of it.
const keySamples: number[] = [];
let typingEditor: (() => void) | null = null;

/** Marks the first word of 500 text blocks spread over the script, cycling through 200 element ids. */
function markBreakdown(editor: Editor, show: boolean): void {
  const type = editor.schema.marks.tag!;
  const blocks: { pos: number; length: number }[] = [];
  forEachElement(editor.state.doc, (node, offset) => {
    const word = /^\S+/u.exec(node.textContent);
    if (node.isTextblock && word !== null) blocks.push({ pos: offset + 1, length: word[0].length });
  });
  const ids = Array.from({ length: 200 }, (_, i) => `bench-element-${i}`);
  const tr = editor.state.tr;
  for (let i = 0; i < 500; i += 1) {
    const block = blocks[Math.floor((i * blocks.length) / 500)]!;
    tr.addMark(block.pos, block.pos + block.length, type.create({ element: ids[i % ids.length] }));
  }
  editor.view.dispatch(tr.setMeta('addToHistory', false));
  const colors = new Map<string, BreakdownCategory>(ids.map((id, i) => [id, breakdownCategories[i % breakdownCategories.length]!]));
  setTagColors(editor.view, show ? colors : new Map());
}

/**
 * Opens the editor as the document view builds it (shared document, session store, page
 * styles) on a generated script and puts the caret at the end of a dialogue in its middle.
 */
async function editorOpen(pages: number, proof = false, breakdown?: { show: boolean }): Promise<EditorScript> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const content = generateScript(pages);
  const index = indexContent(content);
  const context = scriptContext(content);
  const ydoc = new Y.Doc();
  seedScreenplayDoc(ydoc, content);
  const canvas = document.createElement('div');
  canvas.className = editorStyles.canvas!;
  canvas.dataset.region = 'editor';
  canvas.style.height = '100vh';
  const page = document.createElement('div');
  page.className = editorStyles.page!;
  page.dataset.screenplayPage = '';
  // The page geometry and page style of the workspace's page canvas, at zoom 1 on a wide canvas.
  canvas.classList.add('qh-page-canvas');
  canvas.dataset.sceneNumbers = 'true';
  const labels = { pageBreak: 'Seitenumbruch', comicPage: 'SEITE', comicPanel: 'PANEL', caption: 'ERZÄHLTEXT', choiceTarget: 'weiter mit Szene', choiceNone: 'noch ohne Ziel' };
  const geometry = pageGeometry(context.profile, effectiveZoom(context.profile, window.innerWidth, 1), labels);
  for (const [name, value] of Object.entries(geometry)) {
    canvas.style.setProperty(name, value);
  }
  const host = document.createElement('div');
  page.append(host);
  canvas.append(page);
  document.body.append(canvas);
  const start = performance.now();
  const writingRecord = proof ? new WritingRecordSink() : undefined;
  const stopFeed = writingRecord === undefined ? () => undefined : startProofFeed(writingRecord);
  const editor = new Editor({
    element: host,
    extensions: screenplayEditorExtensions({
      context,
      ydoc,
      session: createDocumentViewStore(content.meta),
      pageLabel: (label) => `Seite ${label} beginnt`,
      ...(writingRecord === undefined ? {} : { writingRecord: writingRecordPlugin(writingRecord) }),
    }),
    editorProps: { attributes: { role: 'textbox', 'aria-label': 'Drehbuch', class: editorStyles.editor! } },
  });
  await afterNextFrame();
  const openMs = performance.now() - start;
  if (breakdown !== undefined) markBreakdown(editor, breakdown.show);
  let target = 0;
  const count = elementCount(editor.state.doc);
  forEachElement(editor.state.doc, (node, offset, i) => {
    if (target === 0 && i > count / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
  });
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, target)).scrollIntoView());
  editor.view.focus();
  editor.view.dom.addEventListener('keydown', (event) => {
    const pressed = event.timeStamp;
    void afterNextFrame().then((at) => keySamples.push(at - pressed));
  });
  await afterFrames(2);
  typingDoc = ydoc;
  typingView = editor;
  typingEditor = () => {
    stopFeed();
    editor.destroy();
    canvas.remove();
    typingDoc = null;
    typingView = null;
  };
  return { pages: index.pagination.pageCount, elements: content.elements.length, openMs };
}

let typingDoc: Y.Doc | null = null;
let typingView: Editor | null = null;

/**
 * A peer's update of `count` actions, each of a few words, applied to the open editor's shared
 * document in the next task (so that what the caller does meanwhile queues behind it): inserted at
 * the end of the script or before the element that holds the caret. From then on a heartbeat of
 * 5 ms ticks records the page's longest gap, read with `editorStall`.
 */
function editorPeerUpdate(count: number, at: 'end' | 'caret' | 'paste'): void {
  const ydoc = typingDoc;
  const editor = typingView;
  if (ydoc === null || editor === null) throw new Error('editorOpen first');
  const peer = new Y.Doc();
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(ydoc));
  const fragment = peer.getXmlFragment('screenplay');
  const caret = elementIndexAt(editor.state.doc, editor.state.selection.from);
  const index = at === 'end' ? fragment.length : caret;
  // As a peer's paste into the line before the caret's: its head stays, its tail ends the run.
  const split = at === 'paste' && index > 0 ? (fragment.get(index - 1) as Y.XmlElement).get(0) : null;
  const tail = split instanceof Y.XmlText ? split.toString().slice(Math.min(3, split.length)) : '';
  const elements = Array.from({ length: count }, (_, i) => {
    const element = new Y.XmlElement('action');
    element.insert(0, [new Y.XmlText(`Peer line ${i + 1} of ${count}.${i === count - 1 ? tail : ''}`)]);
    return element;
  });
  peer.transact(() => {
    if (split instanceof Y.XmlText) {
      split.delete(split.length - tail.length, tail.length);
      split.insert(split.length, 'Peer line 0.');
    }
    fragment.insert(index, elements);
  });
  const update = Y.encodeStateAsUpdate(peer, Y.encodeStateVector(ydoc));
  peer.destroy();
  startHeartbeat();
  setTimeout(() => Y.applyUpdate(ydoc, update, 'peer'), 0);
}

/**
 * A paste at the caret in the next task through the editor's own paste of plain text: `count`
 * lines of `chars` characters or so (the line's own words when 0), or with `undo` the undo of the
 * last change; the heartbeat starts.
 */
function editorPaste(count: number, undo = false, chars = 0): void {
  const editor = typingView;
  if (editor === null) throw new Error('editorOpen first');
  startHeartbeat();
  setTimeout(() => {
    if (undo) {
      editor.commands.undo();
      return;
    }
    editor.view.pasteText(pastedLines(count, chars));
  }, 0);
}

/** `count` lines, the last one ending "Pasted line N of N.", each filled to about `chars` characters. */
function pastedLines(count: number, chars: number): string {
  const words = 'she keeps walking through the rain until the lights of the station appear ';
  const filler = chars <= 0 ? '' : words.repeat(Math.ceil(chars / words.length)).slice(0, chars);
  return Array.from({ length: count }, (_, i) => `${filler}Pasted line ${i + 1} of ${count}.`).join('\n');
}

/** Whether the open editor is still drawing a change in slices. */
function editorBusy(): boolean {
  return typingView?.view.dom.hasAttribute('aria-busy') === true;
}

const heartbeat = { max: 0, last: 0, timer: 0 };
function startHeartbeat(): void {
  clearInterval(heartbeat.timer);
  Object.assign(heartbeat, { max: 0, last: performance.now() });
  heartbeat.timer = window.setInterval(() => {
    const now = performance.now();
    heartbeat.max = Math.max(heartbeat.max, now - heartbeat.last);
    heartbeat.last = now;
  }, 5);
}

/** The longest gap between two heartbeat ticks since `editorPeerUpdate`, the gap still open included. */
function editorStall(): number {
  return Math.max(heartbeat.max, performance.now() - heartbeat.last);
}

/** Whether the open editor's page shows `text`. */
function editorShows(text: string): boolean {
  return typingView?.view.dom.textContent?.includes(text) === true;
}

/** Whether the open editor's document holds `text`, drawn or not. */
function editorHolds(text: string): boolean {
  return typingView?.state.doc.textContent.includes(text) === true;
}

window.quillhavenBench = {
  editorPeerUpdate,
  editorStall,
  editorShows,
  editorHolds,
  editorPaste,
  editorBusy,
  reportTables,
  reportPdf,
  reportSwitches,
  mode: import.meta.env.MODE,
  sceneIndex,
  importReaders,
  importLarge,
  libraryFirstRender,
  editorOpen,
  editorClose: () => {
    typingEditor?.();
    typingEditor = null;
  },
  documentOpenings,
  documentOpen,
  documentHold: openDocument,
  documentClose: closeDocument,
  editorSamples: () => keySamples.splice(0),
  editorSampleCount: () => keySamples.length,
  projectRoutePrepare,
  projectRouteOpen,
  projectRouteListed,
  projectRouteClose,
  cardsFirstRender,
  stripboardFirstRender,
  stripboardDragOpen,
  stripboardFramesStart,
  stripboardFramesStop,
  stripboardDragClose,
};
