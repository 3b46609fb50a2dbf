/**
 * The element menu at the caret: opened by its key or from the gutter label, it sets the element
 * type, toggles cue extensions and dual dialogue and inserts a page break. Closing it gives the
 * focus back to the editor on the next frame.
 */
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { Menu, MenuItem, MenuPopover, MenuSection } from '../shell/controls/Menu';
import { formatCommand } from '../shell/shortcuts/shortcuts';
import { elementMenuModel, parseMenuAction } from './elementMenu';
import type { OpenScreenplay } from './openScreenplay';
import { lockSection, runLockKey, shownLockItems } from './locks/menu';

export function ElementMenu({ session }: { session: OpenScreenplay }) {
  const { t, i18n } = useTranslation();
  const anchor = useRef<HTMLSpanElement>(null);
  const position = useStore(session.store, (state) => state.elementMenu);
  const current = useStore(session.store, (state) => state.current);
  const format = useStore(session.store, (state) => state.meta.scriptFormat);
  if (position === null) return null;
  const names = { mod: t('keys.mod'), shift: t('keys.shift'), alt: t('keys.alt') };
  const close = () => {
    session.store.setState({ elementMenu: null });
    requestAnimationFrame(() => session.focus());
  };
  const sections = elementMenuModel({
    format,
    currentType: current?.type ?? null,
    cueExtensions: session.cueExtensions(),
    dual: current === null || !['character', 'parenthetical', 'dialogue', 'lyrics'].includes(current.type) ? null : session.dualDialogue(),
    canEdit: true,
    alternates: current?.type === 'dialogue' && session.dialogue !== undefined ? session.dialogue.menuState(current.id) : null,
    images: session.insertImageFromFile !== undefined,
  });
  const locks = shownLockItems(session.lineLocks);
  const title = (section: (typeof sections)[number]) =>
    section.title === 'format'
      ? t(`scriptNouns.${format ?? 'screenplay'}`)
      : section.title === 'alternates'
        ? t('dialogue.menu.section')
        : t(`editor.elementMenu.sections.${section.title}`);
  const alternatesLabel = (id: string) => {
    const action = id.slice('alternates:'.length);
    return { label: t(`dialogue.menu.${action}`), ...(action === 'add' || action === 'show' ? { description: t(`dialogue.menu.${action}Description`) } : {}) };
  };
  return (
    <>
      <span ref={anchor} style={{ position: 'absolute', left: position.left, top: position.top, width: 1, height: 1 }} />
      <MenuPopover triggerRef={anchor} isOpen placement="bottom start" onOpenChange={(open) => (open ? undefined : close())}>
        <Menu
          aria-label={t('editor.elementMenu.label')}
          autoFocus="first"
          onAction={(key) => {
            if (runLockKey(locks, key, session.lineLocks)) return close();
            const action = parseMenuAction(String(key));
            if (action?.kind === 'type') session.setElementType(action.type);
            if (action?.kind === 'cue') session.toggleCueExtension(action.extension);
            if (action?.kind === 'dual') session.toggleDualDialogue();
            if (action?.kind === 'pageBreak') session.insertPageBreak();
            if (action?.kind === 'image') session.insertImageFromFile?.();
            if (action?.kind === 'alternates' && current !== null) {
              const dialogue = session.dialogue;
              if (action.action === 'add') dialogue?.addAlternate(current.id);
              if (action.action === 'show') dialogue?.showAlternates(current.id);
              if (action.action === 'next') dialogue?.stepAlternate(current.id, 1);
              if (action.action === 'previous') dialogue?.stepAlternate(current.id, -1);
            }
            close();
          }}
        >
          {sections.map((section) => (
            <MenuSection key={section.title} title={title(section)}>
              {section.items.map((item) =>
                section.title === 'alternates' ? (
                  <MenuItem key={item.id} id={item.id} isDisabled={item.disabled} {...alternatesLabel(item.id)} />
                ) : item.id === 'insert:image' ? (
                  <MenuItem key={item.id} id={item.id} isDisabled={item.disabled} label={t('scriptImages.menu')} description={t('scriptImages.menuDescription')} />
                ) : (
                <MenuItem
                  key={item.id}
                  id={item.id}
                  isDisabled={item.disabled}
                  label={
                    item.extension !== undefined
                      ? `${t(`editor.cueExtensions.${item.extension}`)} (${session.conventions.cueExtensions[item.extension]})`
                      : item.id === 'speech:dual'
                        ? t('editor.dualDialogue.label')
                        : `${item.checked ? '✓ ' : ''}${t(`editor.elementNames.${item.type!}`)}`
                  }
                  {...(item.extension !== undefined
                    ? { description: `${item.checked ? '✓ ' : ''}${t(`editor.cueExtensionDescriptions.${item.extension}`)}` }
                    : item.id === 'speech:dual'
                      ? { description: t('editor.dualDialogue.description') }
                      : item.type === 'page_break'
                        ? { description: t('editor.elementDescriptions.page_break') }
                        : {})}
                  {...(item.shortcut !== undefined ? { shortcutLabel: formatCommand(item.shortcut, names) } : {})}
                />
                ),
              )}
            </MenuSection>
          ))}
          {lockSection(locks, t, i18n.language)}
        </Menu>
      </MenuPopover>
    </>
  );
}
