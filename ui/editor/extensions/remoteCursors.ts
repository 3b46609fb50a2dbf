/**
 * The collaborators' cursors: every other client of the project's live connection that has this
 * screenplay open shows its caret (with its name, as text) and its selection; this client's own
 * selection is published to the connection's awareness while the editor has the focus.
 */
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import type { Awareness } from 'y-protocols/awareness';
import * as Y from 'yjs';
import type { RemoteCursorSource } from '../../cloud/presence';
import { readPresenceUser } from '../../cloud/presenceUser';
import { fragmentName } from '../sharedDoc';
import { toAbsolutePosition, toRelativePosition } from './childSync';

export type { RemoteCursorSource };

export const remoteCursorsKey = new PluginKey<DecorationSet>('remoteCursors');

interface Binding {
  doc: Y.Doc;
  mapping: Map<unknown, unknown>;
}

function bindingOf(state: EditorState): Binding | undefined {
  const binding = (ySyncPluginKey.getState(state) as { binding?: Binding } | undefined)?.binding;
  return binding && binding.mapping.size > 0 ? binding : undefined;
}

function caret(name: string, color: string): HTMLElement {
  const element = document.createElement('span');
  element.className = 'qh-remote-caret';
  element.setAttribute('aria-hidden', 'true');
  element.style.setProperty('--remote-color', color);
  const label = document.createElement('span');
  label.className = 'qh-remote-caret-label';
  // Peer-controlled text goes in as text only.
  label.textContent = name;
  element.append(label);
  return element;
}

type RelativeJSON = Record<string, unknown>;

function cursorDecorations(state: EditorState, source: RemoteCursorSource): DecorationSet {
  const awareness = source.awareness();
  const binding = bindingOf(state);
  if (!awareness || !binding) return DecorationSet.empty;
  const fragment = binding.doc.getXmlFragment(fragmentName);
  const decorations: Decoration[] = [];
  // A peer's cursor is outside input: a position that does not read is no position.
  const absolute = (json: unknown) => {
    if (!json || typeof json !== 'object') return null;
    try {
      return toAbsolutePosition(binding.doc, fragment, Y.createRelativePositionFromJSON(json as RelativeJSON), binding.mapping as never, state.doc);
    } catch {
      return null;
    }
  };
  awareness.getStates().forEach((entry, clientId) => {
    if (clientId === awareness.clientID) return;
    const user = readPresenceUser((entry as { user?: unknown }).user);
    const cursor = (entry as { cursor?: { anchor?: unknown; head?: unknown } | null }).cursor;
    if (user?.documentId !== source.documentId || !cursor || typeof cursor !== 'object') return;
    const anchor = absolute(cursor.anchor);
    const head = absolute(cursor.head);
    if (anchor === null || head === null) return;
    const max = state.doc.content.size;
    const { color, name } = user;
    decorations.push(Decoration.widget(Math.min(head, max), () => caret(name, color), { key: `caret-${clientId}-${name}-${color}`, side: 10 }));
    const from = Math.min(anchor, head, max);
    const to = Math.min(Math.max(anchor, head), max);
    if (from < to) decorations.push(Decoration.inline(from, to, { class: 'qh-remote-selection', style: `--remote-color: ${color}` }));
  });
  return DecorationSet.create(state.doc, decorations);
}

function publishCursor(view: EditorView, awareness: Awareness | null): void {
  if (!awareness) return;
  const binding = bindingOf(view.state);
  const current = (awareness.getLocalState() as { cursor?: { anchor: RelativeJSON; head: RelativeJSON } | null } | null)?.cursor ?? null;
  if (!binding) return;
  if (!view.hasFocus()) {
    if (current) awareness.setLocalStateField('cursor', null);
    return;
  }
  const fragment = binding.doc.getXmlFragment(fragmentName);
  const { anchor, head } = view.state.selection;
  const relative = (pos: number) => toRelativePosition(pos, fragment, binding.mapping as never, view.state.doc);
  const next = { anchor: relative(anchor), head: relative(head) };
  const same =
    current !== null &&
    Y.compareRelativePositions(Y.createRelativePositionFromJSON(current.anchor), next.anchor) &&
    Y.compareRelativePositions(Y.createRelativePositionFromJSON(current.head), next.head);
  if (!same) awareness.setLocalStateField('cursor', { anchor: Y.relativePositionToJSON(next.anchor), head: Y.relativePositionToJSON(next.head) });
}

export function remoteCursorsPlugin(source: RemoteCursorSource): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: remoteCursorsKey,
    state: {
      init: (_config, state) => cursorDecorations(state, source),
      apply(tr, previous, _old, state) {
        const fromSync = (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;
        if (fromSync || tr.getMeta(remoteCursorsKey) !== undefined) return cursorDecorations(state, source);
        return previous.map(tr.mapping, tr.doc);
      },
    },
    props: { decorations: (state) => remoteCursorsKey.getState(state) },
    view(view) {
      let awareness: Awareness | null = null;
      const refresh = () => {
        if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(remoteCursorsKey, true).setMeta('addToHistory', false));
      };
      const onChange = (_changes: unknown, origin: unknown) => {
        if (origin !== 'local') refresh();
      };
      const leave = () => {
        if (!awareness) return;
        awareness.off('change', onChange);
        awareness.setLocalStateField('cursor', null);
        awareness = null;
      };
      const join = () => {
        leave();
        awareness = source.awareness();
        awareness?.on('change', onChange);
        publishCursor(view, awareness);
        refresh();
      };
      const unsubscribe = source.subscribe(join);
      const onFocus = () => publishCursor(view, awareness);
      view.dom.addEventListener('focusin', onFocus);
      view.dom.addEventListener('focusout', onFocus);
      queueMicrotask(join);
      return {
        update: () => publishCursor(view, awareness),
        destroy() {
          unsubscribe();
          view.dom.removeEventListener('focusin', onFocus);
          view.dom.removeEventListener('focusout', onFocus);
          leave();
        },
      };
    },
  });
}
