/**
 * The page view: page gaps (foot of one sheet, the space between sheets, head of the next) with
 * page numbers or header and footer bands, the more label and the continued cue, drawn as
 * widgets from the pagination of the scene index. Rebuilt on document changes and on the
 * plugin's refresh signal, which a change of the header and footer setting sends.
 */
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { ScriptContext, ScriptIndex } from '../../screenplay/sceneIndex';
import { todayIso } from '../../screenplay/revisions';
import { fieldValues, pageBands, usesField, type BandLine, type HeaderFooterSheets } from '../headerFooter';
import { docElements, hasRevision, markedElement, type IndexOf } from './docElements';
import { textColumns } from './geometry';
import { gapKey, pageGaps, type BandsOfPage, type PageGap } from './pageGaps';
import { omittedBodies, pageRounds, revisionLines, type RevisionLine } from './pageMarks';

type PageViewState = { decorations: DecorationSet; signature: string | null };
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
export function renderGap(gap: PageGap, pageLabel: (label: string) => string): HTMLElement {
  const root = document.createElement(gap.inline ? 'span' : 'div');
  root.className = 'qh-page-gap';
  root.contentEditable = 'false';
  root.style.setProperty('--gap-foot', String(gap.foot));
  root.style.setProperty('--gap-head', String(gap.head));
  const part = (className: string) => {
    const element = document.createElement(gap.inline ? 'span' : 'div');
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

/** The revision lines of every element outside omitted scene bodies, by element index. */
export function revisionLinesOf(state: EditorState, index: ScriptIndex, context: ScriptContext): Map<number, RevisionLine[]> {
  const omitted = omittedBodies(index.scenes);
  const dual = new Set<number>();
  for (const run of index.dual) for (let i = run.leftStart; i < run.end; i += 1) dual.add(i);
  const lines = new Map<number, RevisionLine[]>();
  let at = 0;
  state.doc.forEach((node) => {
    if (!omitted.has(at) && hasRevision(node)) {
      const found = revisionLines(markedElement(node), context.profile, context.conventions.locale, dual.has(at));
      if (found.length > 0) lines.set(at, found);
    }
    at += 1;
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

/**
 * What the gaps are drawn from, without the header and footer: the breaks, and the text of every
 * element a page starts inside. Equal signatures draw the same gaps at mapped positions.
 */
function gapSignature(state: EditorState, index: ScriptIndex): string {
  const { pagination } = index;
  const parts = [String(pagination.pageCount), String(pagination.lastPageUsed)];
  const inner = new Set<number>();
  for (const pageBreak of pagination.breaks) {
    parts.push(`${pageBreak.page}.${pageBreak.label ?? ''}.${pageBreak.elementIndex}.${pageBreak.lineOffset}.${pageBreak.usedBefore}.${pageBreak.continuesSpeech ? 1 : 0}`);
    if (pageBreak.lineOffset > 0 || pageBreak.continuesSpeech) inner.add(pageBreak.elementIndex);
  }
  let at = 0;
  state.doc.forEach((node) => {
    // A split element's wrapped lines, and the cue before a continued speech, shape its gap.
    if (inner.has(at) || inner.has(at + 1)) parts.push(`${at}:${node.type.name}:${node.textContent}`);
    at += 1;
  });
  return parts.join('|');
}

export function pageViewDecorations(state: EditorState, options: PageViewOptions): DecorationSet {
  const index = options.index(state);
  if (index === undefined) return DecorationSet.empty;
  const elements = docElements(state.doc);
  const gaps = pageGaps(
    elements.map((entry) => entry.element),
    index.pagination,
    options.context.profile,
    options.context.conventions,
    bandsSource(state, index, options),
  );
  const decorations: Decoration[] = [];
  if (gaps.sheetTop !== null) {
    const lines = gaps.sheetTop;
    decorations.push(
      Decoration.widget(0, () => renderSheetTop(lines), { side: -1, key: `top:${lines.map((line) => `${line.line},${line.column},${line.text}`).join('|')}`, ignoreSelection: true }),
    );
  }
  for (const placed of gaps.gaps) {
    const entry = elements[placed.elementIndex];
    if (entry === undefined) continue;
    const pos = placed.offset === null ? entry.pos : entry.pos + 1 + placed.offset;
    decorations.push(
      Decoration.widget(pos, () => renderGap(placed.gap, options.pageLabel), { side: -1, key: gapKey(placed.gap), ignoreSelection: true }),
    );
  }
  decorations.push(
    Decoration.widget(state.doc.content.size, () => renderGap(gaps.closing, options.pageLabel), {
      side: 1,
      key: gapKey(gaps.closing),
      ignoreSelection: true,
    }),
  );
  return DecorationSet.create(state.doc, decorations);
}

export function refreshPageView(tr: Transaction): Transaction {
  return tr.setMeta(pageViewKey, 'refresh').setMeta('addToHistory', false);
}

function build(state: EditorState, options: PageViewOptions): PageViewState {
  const index = options.index(state);
  const banded = options.sheets?.headerFooter() ?? null;
  // With header and footer bands a page's text can change its fields, so every change redraws.
  const signature = index === undefined || banded !== null ? null : gapSignature(state, index);
  return { decorations: pageViewDecorations(state, options), signature };
}

export function pageViewPlugin(options: PageViewOptions): Plugin<PageViewState> {
  return new Plugin<PageViewState>({
    key: pageViewKey,
    state: {
      init: (_config, state) => build(state, options),
      apply(tr, previous, _old, state) {
        if (tr.getMeta(pageViewKey) === 'refresh') return build(state, options);
        if (!tr.docChanged) return previous;
        const index = options.index(state);
        if (previous.signature !== null && index !== undefined && options.sheets?.headerFooter() == null) {
          const signature = gapSignature(state, index);
          if (signature === previous.signature) return { decorations: previous.decorations.map(tr.mapping, tr.doc), signature };
        }
        return build(state, options);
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
