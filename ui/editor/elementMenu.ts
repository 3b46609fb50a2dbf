/**
 * The element menu's content and actions: the script format's element types (the first six under
 * the format's name, the rest under "more", then the unprinted ones), the cue extensions of the
 * cue at the caret, dual dialogue and the insert items; the parsing of an item id into an action;
 * and the cue-extension toggle.
 */
import { TextSelection, type Command } from '@tiptap/pm/state';
import type { ElementType, ScriptFormat } from '../screenplay/contentSchema';
import { cueExtensionKinds, type CueExtensionKind, type ScriptConventions } from '../screenplay/conventions';
import { parseCue } from '../screenplay/cues';
import { formatDefinition } from '../screenplay/formats';
import { textElementAt } from './flow/commands';
import { elementCommandIds } from './flow/flowTables';
import type { ShortcutCommandId } from '../shell/shortcuts/shortcuts';

export type MenuAction =
  | { kind: 'type'; type: ElementType }
  | { kind: 'cue'; extension: CueExtensionKind }
  | { kind: 'dual' }
  | { kind: 'pageBreak' }
  | { kind: 'alternates'; action: AlternatesAction }
  | { kind: 'image' };

export const alternatesActions = ['add', 'show', 'next', 'previous'] as const;
export type AlternatesAction = (typeof alternatesActions)[number];

export function parseMenuAction(id: string): MenuAction | undefined {
  if (id.startsWith('type:')) return { kind: 'type', type: id.slice(5) as ElementType };
  if (id.startsWith('cue:')) {
    const key = id.slice(4) as CueExtensionKind;
    return cueExtensionKinds.includes(key) ? { kind: 'cue', extension: key } : undefined;
  }
  if (id === 'speech:dual') return { kind: 'dual' };
  if (id === 'insert:page_break') return { kind: 'pageBreak' };
  if (id === 'insert:image') return { kind: 'image' };
  if (id.startsWith('alternates:')) {
    const action = id.slice(11) as AlternatesAction;
    return alternatesActions.includes(action) ? { kind: 'alternates', action } : undefined;
  }
  return undefined;
}

export interface MenuItemModel {
  id: string;
  /** Text key of the label; `type` items use the element's name. */
  type?: ElementType;
  extension?: CueExtensionKind;
  shortcut?: ShortcutCommandId;
  checked: boolean;
  disabled: boolean;
}

export interface MenuSectionModel {
  /** "format" (the format's own name), "more", "unprinted", "cue", "speech" or "insert". */
  title: 'format' | 'more' | 'unprinted' | 'cue' | 'speech' | 'alternates' | 'insert';
  multiple?: boolean;
  items: MenuItemModel[];
}

export interface MenuState {
  format: ScriptFormat | undefined;
  currentType: ElementType | null;
  cueExtensions: CueExtensionKind[] | null;
  /** Whether dual dialogue applies at the caret, and whether it is on; null when it does not apply. */
  dual: boolean | null;
  canEdit: boolean;
  /** For a dialogue at the caret: whether it has alternates and whether changing it is blocked (locked lines). */
  alternates?: { has: boolean; blocked: boolean } | null;
  /** Whether images can be inserted from a file. */
  images?: boolean;
}

export function elementMenuModel(state: MenuState): MenuSectionModel[] {
  const disabled = !state.canEdit;
  const typeItem = (type: ElementType, i: number): MenuItemModel => ({
    id: `type:${type}`,
    type,
    ...(elementCommandIds[i] !== undefined ? { shortcut: elementCommandIds[i] } : {}),
    checked: state.currentType === type,
    disabled,
  });
  const types = formatDefinition(state.format).elements;
  const sections: MenuSectionModel[] = [
    { title: 'format', items: types.slice(0, 6).map((type, i) => typeItem(type, i)) },
  ];
  if (types.length > 6) sections.push({ title: 'more', items: types.slice(6).map((type, i) => typeItem(type, i + 6)) });
  sections.push({ title: 'unprinted', items: (['section', 'note'] as const).map((type) => ({ id: `type:${type}`, type, checked: state.currentType === type, disabled })) });
  if (state.cueExtensions !== null) {
    sections.push({
      title: 'cue',
      multiple: true,
      items: cueExtensionKinds.map((extension) => ({ id: `cue:${extension}`, extension, checked: state.cueExtensions!.includes(extension), disabled })),
    });
  }
  if (state.dual !== null) {
    sections.push({ title: 'speech', items: [{ id: 'speech:dual', shortcut: 'editor.dualDialogue', checked: state.dual, disabled }] });
  }
  if (state.alternates != null) {
    const blocked = disabled || state.alternates.blocked;
    const items: MenuItemModel[] = [{ id: 'alternates:add', checked: false, disabled: blocked }];
    if (state.alternates.has) {
      items.push(
        { id: 'alternates:show', checked: false, disabled: false },
        { id: 'alternates:next', checked: false, disabled: blocked },
        { id: 'alternates:previous', checked: false, disabled: blocked },
      );
    }
    sections.push({ title: 'alternates', items });
  }
  const insert: MenuItemModel[] = [{ id: 'insert:page_break', type: 'page_break', shortcut: 'editor.pageBreak', checked: false, disabled }];
  if (state.images === true) insert.push({ id: 'insert:image', type: 'image', checked: false, disabled });
  sections.push({ title: 'insert', items: insert });
  return sections;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The extensions the cue text lists, by key. */
export function cueExtensionsOf(text: string, conventions: ScriptConventions): CueExtensionKind[] {
  const listed = parseCue(text, conventions.locale).extensions;
  return cueExtensionKinds.filter((kind) => listed.includes(conventions.cueExtensions[kind].toLocaleUpperCase(conventions.locale)));
}

/** The cue text with the extension added (before a dual-dialogue marker) or removed. */
export function toggledCueText(text: string, extension: CueExtensionKind, conventions: ScriptConventions): string {
  const label = conventions.cueExtensions[extension];
  if (cueExtensionsOf(text, conventions).includes(extension)) {
    return text.replace(new RegExp(`\\s*\\(\\s*${escapeRegExp(label)}\\s*\\)\\s*`, 'iu'), ' ').trim();
  }
  let base = text.trimEnd();
  const marker = base.endsWith('^');
  if (marker) base = base.slice(0, -1).trimEnd();
  return `${base}${base === '' ? '' : ' '}(${label})${marker ? ' ^' : ''}`;
}

export function toggleCueExtension(extension: CueExtensionKind, conventions: ScriptConventions): Command {
  return (state, dispatch) => {
    const element = textElementAt(state.doc, state.selection.head);
    if (element === undefined || element.type !== 'character') return false;
    const text = toggledCueText(element.text, extension, conventions);
    if (dispatch) {
      const start = element.pos + 1;
      const tr = state.tr;
      if (text === '') tr.delete(start, start + element.node.content.size);
      else tr.replaceWith(start, start + element.node.content.size, state.schema.text(text));
      dispatch(tr.setSelection(TextSelection.create(tr.doc, start + text.length)));
    }
    return true;
  };
}
