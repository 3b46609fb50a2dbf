/**
 * The panel of one dialogue's alternates, below its marker: the versions with their words, the
 * one in the script marked, buttons to use, delete, step and add. It follows the shared record
 * and the element's live text and closes itself when the element is gone.
 */
import { useEffect, useRef, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { Editor } from '@tiptap/core';
import type * as Y from 'yjs';
import { Button } from '../../shell/controls';
import { elementNodeText } from '../schema/queries';
import { dialogueNode, runsText } from './editing';
import { alternatesMap, maxAlternates, readRecord, type AlternatesRecord } from './records';
import type { AlternatesPanelStore, DialogueService } from './service';
import styles from './alternates.module.css';

type PanelData = { text: string | null; record: AlternatesRecord | null };

function usePanelData(editor: Editor, doc: Y.Doc, elementId: string): PanelData {
  const cache = useRef<{ key: string; data: PanelData } | null>(null);
  return useSyncExternalStore(
    (listener) => {
      const map = alternatesMap(doc);
      map.observe(listener);
      editor.on('transaction', listener);
      return () => {
        map.unobserve(listener);
        editor.off('transaction', listener);
      };
    },
    () => {
      const found = editor.isDestroyed ? undefined : dialogueNode(editor.state.doc, elementId);
      const text = found === undefined ? null : elementNodeText(found.node);
      const record = readRecord(doc, elementId);
      const key = JSON.stringify([text, record]);
      if (cache.current?.key !== key) cache.current = { key, data: { text, record } };
      return cache.current.data;
    },
  );
}

export function AlternatesPanel(props: { editor: Editor; doc: Y.Doc; service: DialogueService; panel: AlternatesPanelStore; canEdit: boolean }) {
  const open = useStore(props.panel, (state) => state.open);
  if (open === null) return null;
  return <OpenPanel key={open.elementId} {...props} elementId={open.elementId} left={open.left} top={open.top} />;
}

function OpenPanel({
  editor,
  doc,
  service,
  panel,
  canEdit,
  elementId,
  left,
  top,
}: {
  editor: Editor;
  doc: Y.Doc;
  service: DialogueService;
  panel: AlternatesPanelStore;
  canEdit: boolean;
  elementId: string;
  left: number;
  top: number;
}) {
  const { t } = useTranslation();
  const { text, record } = usePanelData(editor, doc, elementId);
  const box = useRef<HTMLDivElement>(null);
  const close = () => {
    panel.setState({ open: null });
    requestAnimationFrame(() => {
      if (!editor.isDestroyed && (document.activeElement === null || document.activeElement === document.body)) editor.commands.focus();
    });
  };
  const gone = text === null;
  useEffect(() => {
    if (gone) panel.setState({ open: null });
  }, [gone, panel]);
  useEffect(() => {
    const outside = (event: MouseEvent) => {
      // The press on a marker that opened the panel reaches the window too.
      const onMarker = event.target instanceof Element && event.target.closest('.qh-alternates') !== null;
      if (box.current !== null && event.target instanceof Node && !box.current.contains(event.target) && !onMarker) close();
    };
    // Escape closes the panel also when its focused button went away with a choice.
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      const inside = box.current !== null && event.target instanceof Node && box.current.contains(event.target);
      if (!inside && event.target !== document.body) return;
      event.preventDefault();
      close();
    };
    window.addEventListener('mousedown', outside);
    window.addEventListener('keydown', escape);
    return () => {
      window.removeEventListener('mousedown', outside);
      window.removeEventListener('keydown', escape);
    };
  });
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('button:not([disabled])')?.focus();
  }, []);
  if (gone) return null;
  const count = record?.alternates.length ?? 0;
  const atLimit = count >= maxAlternates;
  return (
    <div
      ref={box}
      role="dialog"
      aria-labelledby="alternates-title"
      className={styles.panel}
      style={{ left, top }}
    >
      <div className={styles.head}>
        <h3 id="alternates-title" className={styles.title}>
          {t('dialogue.alternates.title')}
        </h3>
        {record !== null && (
          <>
            <span className={styles.position}>{t('dialogue.alternates.position', { index: record.active + 1, count })}</span>
            <Button size="sm" variant="ghost" aria-label={t('dialogue.alternates.previous')} isDisabled={!canEdit} onPress={() => service.stepAlternate(elementId, -1)}>
              ‹
            </Button>
            <Button size="sm" variant="ghost" aria-label={t('dialogue.alternates.next')} isDisabled={!canEdit} onPress={() => service.stepAlternate(elementId, 1)}>
              ›
            </Button>
          </>
        )}
      </div>
      {record === null ? (
        <p className={styles.note}>{t('dialogue.alternates.none')}</p>
      ) : (
        <ol className={styles.list} aria-label={t('dialogue.alternates.list')}>
          {record.alternates.map((entry, i) => {
            const words = entry.content === null ? text : runsText(entry.content);
            const number = i + 1;
            return (
              <li key={entry.id} className={styles.entry} data-in-script={entry.content === null || undefined}>
                <span className={styles.number} aria-label={t('dialogue.alternates.number', { number })}>
                  {number}
                </span>
                <span className={styles.words}>{words === '' ? t('dialogue.alternates.empty') : words}</span>
                {entry.content === null ? (
                  <span className={styles.inScript}>{t('dialogue.alternates.inScript')}</span>
                ) : (
                  <Button size="sm" aria-label={t('dialogue.alternates.useNamed', { number })} isDisabled={!canEdit} onPress={() => service.chooseAlternate(elementId, entry.id)}>
                    {t('dialogue.alternates.use')}
                  </Button>
                )}
                <Button size="sm" variant="ghost" aria-label={t('dialogue.alternates.remove', { number })} isDisabled={!canEdit} onPress={() => service.removeAlternate(elementId, entry.id)}>
                  ×
                </Button>
              </li>
            );
          })}
        </ol>
      )}
      <div className={styles.foot}>
        {canEdit ? (
          <>
            <Button
              size="sm"
              isDisabled={atLimit}
              onPress={() => {
                if (service.addAlternate(elementId)) close();
              }}
            >
              {t('dialogue.alternates.add')}
            </Button>
            <p className={styles.note}>{atLimit ? t('dialogue.alternates.limit', { max: maxAlternates }) : t('dialogue.alternates.addHint')}</p>
          </>
        ) : (
          <p className={styles.note}>{t('dialogue.alternates.readOnly')}</p>
        )}
      </div>
    </div>
  );
}
