/**
 * The editor's context menu: on a character cue it offers to highlight that character, on a
 * section heading to colour it. Elsewhere the system's own menu appears. Opened from the
 * keyboard (both coordinates 0) it appears at the caret.
 */
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { EditorView } from '@tiptap/pm/view';
import type * as Y from 'yjs';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { Menu, MenuItem, MenuPopover, MenuSection } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { parseCue } from '../../screenplay/cues';
import { sceneColors } from '../../screenplay/contentSchema';
import { readStructureColors, setStructureColor } from '../../documents/structureColors';
import { emptyHighlights, highlightColorOf, highlightsOf, toggleHighlight } from '../../screenplay/highlights';
import { lockSection, runLockKey, shownLockItems } from '../locks/menu';
import { elementAt, elementCount, elementIndexAt } from '../schema/elements';
import type { LineLockService, LockMenuItem } from '../locks/service';

type Target = { kind: 'cue'; name: string } | { kind: 'section'; id: string; text: string; level: number };
type Opened = { target: Target | null; locks: LockMenuItem[]; left: number; top: number };

/** What the top-level element at a document position offers, or null for the system menu. */
export function menuTarget(view: EditorView, pos: number, locale: string): Target | null {
  const { doc } = view.state;
  const index = elementIndexAt(doc, Math.min(Math.max(pos, 0), doc.content.size));
  const node = index < elementCount(doc) ? elementAt(doc, index) : null;
  if (!node) return null;
  if (node.type.name === 'character') {
    const name = parseCue(node.textContent, locale).name;
    return name === '' ? null : { kind: 'cue', name };
  }
  if (node.type.name === 'section' && typeof node.attrs.id === 'string') {
    const level: unknown = node.attrs.level;
    return { kind: 'section', id: node.attrs.id, text: node.textContent.trim(), level: level === 2 || level === 3 ? level : 1 };
  }
  return null;
}

export function ScriptContextMenu({ view, doc, locale, lineLocks }: { view: EditorView | null; doc: Y.Doc | null; locale: string; lineLocks?: LineLockService }) {
  const { t, i18n } = useTranslation();
  const canEdit = useProjectAccess().canEdit;
  const { workspace } = useStores();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const highlights = useWorkspaceStore((state) => state.highlights);
  const [opened, setOpened] = useState<Opened | null>(null);
  const anchor = useRef<HTMLSpanElement | null>(null);

  useEffect(() => {
    if (!view) return;
    const onContextMenu = (event: MouseEvent) => {
      const fromKeyboard = event.clientX === 0 && event.clientY === 0;
      const pos = fromKeyboard ? view.state.selection.from : view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
      if (pos === undefined) return;
      const target = menuTarget(view, pos, locale);
      const locks = shownLockItems(lineLocks, fromKeyboard ? undefined : pos);
      if (target === null && locks.length === 0) return;
      event.preventDefault();
      const point = fromKeyboard ? view.coordsAtPos(view.state.selection.from) : { left: event.clientX, bottom: event.clientY };
      setOpened({ target, locks, left: point.left, top: point.bottom });
    };
    view.dom.addEventListener('contextmenu', onContextMenu);
    return () => view.dom.removeEventListener('contextmenu', onContextMenu);
  }, [view, locale, lineLocks]);

  const close = () => {
    setOpened(null);
    requestAnimationFrame(() => view?.focus());
  };

  if (!opened || projectId === null) return null;
  const { target } = opened;
  const anchorElement = (
    <span ref={anchor} aria-hidden="true" style={{ position: 'fixed', left: opened.left, top: opened.top, width: 0, height: 0 }} />
  );
  const protection = lockSection(opened.locks, t, i18n.language);

  if (target === null) {
    return (
      <>
        {anchorElement}
        <MenuPopover triggerRef={anchor} isOpen placement="bottom start" onOpenChange={(open) => !open && close()}>
          <Menu
            aria-label={t('protection.lines.section')}
            onAction={(key) => {
              runLockKey(opened.locks, key, lineLocks);
              close();
            }}
          >
            {protection}
          </Menu>
        </MenuPopover>
      </>
    );
  }

  if (target.kind === 'cue') {
    const color = highlightColorOf(highlights, projectId, target.name);
    const any = highlightsOf(highlights, projectId).length > 0;
    return (
      <>
        {anchorElement}
        <MenuPopover triggerRef={anchor} isOpen placement="bottom start" onOpenChange={(open) => !open && close()}>
          <Menu
            aria-label={t('writingAids.highlight.cueMenu', { name: target.name })}
            selectionMode="multiple"
            selectedKeys={color ? ['cue'] : []}
            onAction={(key) => {
              if (runLockKey(opened.locks, key, lineLocks)) return close();
              const state = workspace.getState();
              state.setHighlights(key === 'clear' ? emptyHighlights : toggleHighlight(state.highlights, projectId, target.name));
              close();
            }}
          >
            <MenuSection title={target.name}>
              <MenuItem
                id="cue"
                label={t('writingAids.highlight.cue')}
                description={color ? t('writingAids.highlight.marked', { color: t(`writingAids.highlight.colors.${color}`) }) : undefined}
              />
            </MenuSection>
            {any ? <MenuItem id="clear" label={t('writingAids.highlight.clear')} /> : null}
            {protection}
          </Menu>
        </MenuPopover>
      </>
    );
  }

  const name = target.text || t(`writingAids.structure.levels.${target.level}`);
  const current = doc ? (readStructureColors(doc).get(target.id) ?? 'none') : 'none';
  return (
    <>
      {anchorElement}
      <MenuPopover triggerRef={anchor} isOpen placement="bottom start" onOpenChange={(open) => !open && close()}>
        <Menu
          aria-label={t('writingAids.structure.menu', { name })}
          selectionMode="single"
          selectedKeys={[current]}
          disabledKeys={canEdit && doc ? [] : ['none', ...sceneColors]}
          onAction={(key) => {
            if (runLockKey(opened.locks, key, lineLocks)) return close();
            if (doc && canEdit) setStructureColor(doc, target.id, key === 'none' ? null : String(key));
            close();
          }}
        >
          <MenuSection title={t('writingAids.structure.color')}>
            {['none', ...sceneColors].map((color) => (
              <MenuItem key={color} id={color} label={t(`inspector.colors.${color}`)} />
            ))}
          </MenuSection>
          {protection}
        </Menu>
      </MenuPopover>
    </>
  );
}
