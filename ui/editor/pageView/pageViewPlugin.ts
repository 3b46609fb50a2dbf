/**
 * The page view: page gaps (foot of one sheet, the space between sheets, head of the next) with
 * page numbers or header and footer bands, the more label and the continued cue, drawn as
 * widgets from the pagination of the scene index. Worked out again on document changes, where
 * only the gaps that changed are redrawn, and rebuilt on the plugin's refresh signal, which a
 * change of the header and footer setting sends.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { Mappable } from '@tiptap/pm/transform';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { ScriptContext, ScriptIndex } from '../../screenplay/sceneIndex';
import { todayIso } from '../../screenplay/revisions';
import { fieldValues, pageBands, usesField, type BandLine } from '../../screenplay/headerFooter';
import type { HeaderFooterSheets } from '../../documents/headerFooterDoc';
import { elementAt, elementList, elementPositions, forEachElement } from '../schema/elements';
import { gapElementAt, hasRevision, markedElement, writtenElement, type IndexOf } from './docElements';
import type { GapSpec } from './elementSizes';
import { textColumns } from './geometry';
import { gapKey, pageGaps, type BandsOfPage, type PageGap } from './pageGaps';
import { omittedBodies, pageRounds, revisionLines, type RevisionLine } from './pageMarks';

/** `made` is what the widgets were last worked out from; null when no index was there. */
type PageViewState = PlacedSet & { made: MadeFrom | null };
export const pageViewKey = new PluginKey<PageViewState>('pageView');

export type PageViewOptions = {
  index: IndexOf<EditorState>;
  context: ScriptContext;
  /** The separator's accessible name for a page label. */
  pageLabel: (label: string) => string;
  sheets?: HeaderFooterSheets | undefined;
  today?: () => string;
};

function bandElement(line: BandLine, row: number): HTMLElement {
  const band = document.createElement('span');
  band.className = 'qh-page-band';
  band.style.setProperty('--band-row', String(row));
  band.style.setProperty('--band-column', String(line.column));
  band.textContent = line.text;
  return band;
}

/** The drawn gap: foot with the more label and footer bands, then for a new page its space and head. */
export function renderGap(gap: PageGap, pageLabel: (label: string) => string, lead = false): HTMLElement {
  const tag = gap.inline || lead ? 'span' : 'div';
  const root = document.createElement(tag);
  root.className = lead ? 'qh-page-gap qh-page-lead' : 'qh-page-gap';
  root.contentEditable = 'false';
  root.style.setProperty('--gap-foot', String(gap.foot));
  root.style.setProperty('--gap-head', String(gap.head));
  const part = (className: string) => {
    const element = document.createElement(tag);
    element.className = className;
    root.append(element);
    return element;
  };
  const foot = part('qh-page-foot');
  if (gap.more !== undefined) {
    const more = document.createElement('span');
    more.className = 'qh-page-more';
    more.textContent = gap.more;
    foot.append(more);
  }
  for (const line of gap.footer) foot.append(bandElement(line, 3 - line.line));
  if (gap.page === 0) {
    root.setAttribute('aria-hidden', 'true');
    return root;
  }
  const label = gap.label ?? String(gap.page);
  root.setAttribute('role', 'separator');
  root.setAttribute('aria-label', pageLabel(label));
  part('qh-page-space');
  const head = part('qh-page-head');
  if (gap.header !== undefined) {
    for (const line of gap.header) head.append(bandElement(line, 3 + line.line));
  } else {
    const number = document.createElement('span');
    number.className = 'qh-page-number';
    number.textContent = `${label}.`;
    head.append(number);
  }
  if (gap.continued !== undefined) {
    const continued = document.createElement('span');
    continued.className = 'qh-page-continued';
    continued.textContent = gap.continued;
    head.append(continued);
  }
  return root;
}

function renderSheetTop(lines: readonly BandLine[]): HTMLElement {
  const top = document.createElement('div');
  top.className = 'qh-sheet-top';
  top.contentEditable = 'false';
  top.setAttribute('aria-hidden', 'true');
  for (const line of lines) top.append(bandElement(line, 3 + line.line));
  return top;
}

type KnownLines = { context: ScriptContext; dual: boolean; lines: RevisionLine[] };
// Nodes never change: each revised one keeps its revision lines for a context and column.
const knownLines = new WeakMap<PMNode, KnownLines>();

const none: RevisionLine[] = [];

function linesOf(node: PMNode, context: ScriptContext, dual: boolean): RevisionLine[] {
  if (!hasRevision(node)) return none;
  const known = knownLines.get(node);
  if (known !== undefined && known.context === context && known.dual === dual) return known.lines;
  const lines = revisionLines(markedElement(node), context.profile, context.conventions.locale, dual);
  knownLines.set(node, { context, dual, lines });
  return lines;
}

/** The revision lines of every element outside omitted scene bodies, by element index. */
export function revisionLinesOf(state: EditorState, index: ScriptIndex, context: ScriptContext): Map<number, RevisionLine[]> {
  const omitted = omittedBodies(index.scenes);
  const dual = new Set<number>();
  for (const run of index.dual) for (let i = run.leftStart; i < run.end; i += 1) dual.add(i);
  const lines = new Map<number, RevisionLine[]>();
  forEachElement(state.doc, (node, _pos, at) => {
    if (!omitted.has(at)) {
      const found = linesOf(node, context, dual.has(at));
      if (found.length > 0) lines.set(at, found);
    }
  });
  return lines;
}

function bandsSource(state: EditorState, index: ScriptIndex, options: PageViewOptions): BandsOfPage {
  const setting = options.sheets?.headerFooter() ?? null;
  if (setting === null || options.sheets === undefined) return () => null;
  const meta = options.sheets.meta();
  const pages = Math.max(1, index.pagination.pageCount);
  const rounds = usesField(setting, 'revision') ? pageRounds(revisionLinesOf(state, index, options.context), index.pagination) : null;
  const date = (options.today ?? todayIso)();
  return (page) => {
    const label = index.pagination.labels?.[page - 1] ?? String(page);
    const round = rounds?.get(page) ?? null;
    return pageBands(setting, page, fieldValues(meta, { label, pages, round, date }), textColumns);
  };
}

/** The drawn height of a gap, for the sizes of elements not yet laid out. */
const gapExtent = (gap: PageGap): GapSpec => (gap.page === 0 ? { rows: gap.foot, sheets: 0 } : { rows: gap.foot + gap.head, sheets: 1 });

/** The key of a gap widget; a gap drawn at the start of an element says so. */
const widgetKey = (gap: PageGap, lead: boolean) => `${lead ? 'lead:' : ''}${gapKey(gap)}`;

/** A widget where it is drawn: its position, side and key, and how its decoration is made. */
export type PlacedWidget = { at: number; side: number; key: string; make: () => Decoration };
type Place = Pick<PlacedWidget, 'at' | 'side' | 'key'>;

/** A widget at `at`, kept apart from redrawn ones by `key`; drawn with `render` and the widget spec `spec`. */
export function placed(at: number, key: string, render: () => HTMLElement, spec: { side: number } & Record<string, unknown>): PlacedWidget {
  return { at, side: spec.side, key, make: () => Decoration.widget(at, render, { ...spec, key, ignoreSelection: true }) };
}

/**
 * The page view's widgets, in document order. A gap before a text element is drawn inside it, at
 * its start, so that the editor's top-level children stay the elements alone: the view then walks
 * no gap per element on an update, and a redrawn gap leaves the list of elements untouched.
 */
export function pageViewPlaces(state: EditorState, options: PageViewOptions): PlacedWidget[] {
  const index = options.index(state);
  if (index === undefined) return [];
  const { doc } = state;
  const gaps = pageGaps((at) => gapElementAt(doc, at), index.pagination, options.context.profile, options.context.conventions, bandsSource(state, index, options));
  const widgets: PlacedWidget[] = [];
  if (gaps.sheetTop !== null) {
    const lines = gaps.sheetTop;
    widgets.push(placed(0, `top:${lines.map((line) => `${line.line},${line.column},${line.text}`).join('|')}`, () => renderSheetTop(lines), { side: -1 }));
  }
  // The breaks come in document order: one walk over the elements finds their positions.
  const nodes = elementList(doc);
  const positionOf = elementPositions(doc);
  for (const gapAt of gaps.gaps) {
    if (gapAt.elementIndex >= nodes.length) continue;
    const pos = positionOf(gapAt.elementIndex);
    const lead = gapAt.offset === null && nodes[gapAt.elementIndex]!.isTextblock;
    const at = gapAt.offset === null ? pos + (lead ? 1 : 0) : pos + 1 + gapAt.offset;
    const gap = gapAt.gap;
    // Before anything else drawn at the element's start.
    widgets.push(placed(at, widgetKey(gap, lead), () => renderGap(gap, options.pageLabel, lead), { side: lead ? -2 : -1, ...gapExtent(gap) }));
  }
  widgets.push(placed(doc.content.size, gapKey(gaps.closing), () => renderGap(gaps.closing, options.pageLabel), { side: 1 }));
  return widgets;
}

export function pageViewWidgets(state: EditorState, options: PageViewOptions): Decoration[] {
  return pageViewPlaces(state, options).map((widget) => widget.make());
}

export function pageViewDecorations(state: EditorState, options: PageViewOptions): DecorationSet {
  return DecorationSet.create(state.doc, pageViewWidgets(state, options));
}

const widgetId = (decoration: Decoration) => `${decoration.from}:${String((decoration.spec as { key?: string }).key)}`;

/**
 * The previous widgets mapped through a change, with those that differ from `widgets` taken out
 * and the missing ones added: unchanged gaps keep their decorations and their drawn elements.
 */
export function updateWidgets(previous: DecorationSet, tr: Transaction, widgets: readonly (Decoration | PlacedWidget)[]): DecorationSet {
  const mapped = previous.map(tr.mapping, tr.doc);
  const stale = new Map<string, Decoration>();
  for (const decoration of mapped.find()) stale.set(widgetId(decoration), decoration);
  const added: Decoration[] = [];
  for (const widget of widgets) {
    // A placed widget's decoration is made only when it is not drawn yet.
    const id = 'make' in widget ? `${widget.at}:${widget.key}` : widgetId(widget);
    if (stale.has(id)) stale.delete(id);
    else added.push('make' in widget ? widget.make() : widget);
  }
  if (added.length === 0 && stale.size === 0) return mapped;
  return mapped.remove([...stale.values()]).add(tr.doc, added);
}

/** Whether `next` are the `previous` widgets mapped through a change: the same keys, each at its mapped place. */
export function samePlaces(previous: readonly Place[], next: readonly Place[], mapping: Mappable): boolean {
  if (previous.length !== next.length) return false;
  for (let i = 0; i < next.length; i += 1) {
    const before = previous[i]!;
    const after = next[i]!;
    if (before.key !== after.key || before.side !== after.side) return false;
    // Mapped as a widget maps: a negative side stays before what is inserted at its place.
    const { pos, deleted } = mapping.mapResult(before.at, before.side < 0 ? -1 : 1);
    if (deleted || pos !== after.at) return false;
  }
  return true;
}

/** Widgets with the places they were made for, so that a change that moves none of them only maps the set. */
export type PlacedSet = { decorations: DecorationSet; places: readonly Place[] };

const placesOf = (widgets: readonly PlacedWidget[]): Place[] => widgets.map(({ at, side, key }) => ({ at, side, key }));

export function placedSet(doc: EditorState['doc'], widgets: readonly PlacedWidget[]): PlacedSet {
  return { decorations: DecorationSet.create(doc, widgets.map((widget) => widget.make())), places: placesOf(widgets) };
}

/** The widgets after a change: mapped when they stayed, else only those that differ redrawn. */
export function nextPlacedSet(previous: PlacedSet, tr: Transaction, widgets: readonly PlacedWidget[]): PlacedSet {
  if (samePlaces(previous.places, widgets, tr.mapping)) return { decorations: previous.decorations.map(tr.mapping, tr.doc), places: placesOf(widgets) };
  return { decorations: updateWidgets(previous.decorations, tr, widgets), places: placesOf(widgets) };
}

/**
 * What a page view's widgets depend on beyond the elements' types: the breaks and the last page,
 * the elements whose text places a gap (a break inside their lines) and whether any break
 * continues a speech, whose cue then names the gap.
 */
type MadeFrom = { pagination: ScriptIndex['pagination']; inside: ReadonlySet<number>; continued: boolean };

const sameBreaks = (a: ScriptIndex['pagination'], b: ScriptIndex['pagination']) =>
  a === b ||
  (a.pageCount === b.pageCount &&
    a.lastPageUsed === b.lastPageUsed &&
    a.breaks.length === b.breaks.length &&
    a.breaks.every((x, i) => {
      const y = b.breaks[i]!;
      return x.page === y.page && x.elementIndex === y.elementIndex && x.lineOffset === y.lineOffset && x.continuesSpeech === y.continuesSpeech && x.usedBefore === y.usedBefore && x.label === y.label;
    }) &&
    (a.labels === b.labels || (a.labels?.length === b.labels?.length && (a.labels ?? []).every((label, i) => label === b.labels?.[i]))));

function madeFrom(index: ScriptIndex | undefined): MadeFrom | null {
  if (index === undefined) return null;
  const inside = new Set<number>();
  let continued = false;
  for (const entry of index.pagination.breaks) {
    if (entry.lineOffset > 0) inside.add(entry.elementIndex);
    continued ||= entry.continuesSpeech;
  }
  return { pagination: index.pagination, inside, continued };
}

/**
 * Whether the widgets only move with a change: it writes inside one element, which keeps its type,
 * holds no gap in its text and is no cue while a speech continues, and the breaks stay as they
 * were. Typing inside a line is such a change; the gaps need not be worked out then.
 */
function onlyMoves(tr: Transaction, made: MadeFrom | null, index: ScriptIndex | undefined, bandsFollowText: boolean): boolean {
  if (made === null || index === undefined || bandsFollowText) return false;
  const written = writtenElement(tr);
  if (written === null) return false;
  const child = written.index;
  const type = elementAt(tr.doc, child).type;
  if (elementAt(tr.before, child).type !== type || made.inside.has(child) || (made.continued && type.name === 'character')) return false;
  return sameBreaks(made.pagination, index.pagination);
}

export function refreshPageView(tr: Transaction): Transaction {
  return tr.setMeta(pageViewKey, 'refresh').setMeta('addToHistory', false);
}

export function pageViewPlugin(options: PageViewOptions): Plugin<PageViewState> {
  const made = (state: EditorState): PageViewState => ({ ...placedSet(state.doc, pageViewPlaces(state, options)), made: madeFrom(options.index(state)) });
  // Bands that show the revision rounds of a page change with the text's marks.
  const bandsFollowText = () => {
    const setting = options.sheets?.headerFooter() ?? null;
    return setting !== null && usesField(setting, 'revision');
  };
  return new Plugin<PageViewState>({
    key: pageViewKey,
    state: {
      init: (_config, state) => made(state),
      apply(tr, previous, _old, state) {
        if (tr.getMeta(pageViewKey) === 'refresh') return made(state);
        if (!tr.docChanged) return previous;
        const index = options.index(state);
        if (onlyMoves(tr, previous.made, index, bandsFollowText())) {
          // The places before the change stay where they were, as the same objects.
          const places = previous.places.map((place) => {
            const at = tr.mapping.map(place.at, place.side < 0 ? -1 : 1);
            return at === place.at ? place : { at, side: place.side, key: place.key };
          });
          return { decorations: previous.decorations.map(tr.mapping, tr.doc), places, made: { ...previous.made!, pagination: index!.pagination } };
        }
        return { ...nextPlacedSet(previous, tr, pageViewPlaces(state, options)), made: madeFrom(index) };
      },
    },
    props: {
      decorations: (state) => pageViewKey.getState(state)?.decorations,
    },
    view(view) {
      let live = true;
      const stop = options.sheets?.subscribe(() => {
        queueMicrotask(() => {
          if (live && !view.isDestroyed) view.dispatch(refreshPageView(view.state.tr));
        });
      });
      return {
        destroy() {
          live = false;
          stop?.();
        },
      };
    },
  });
}
