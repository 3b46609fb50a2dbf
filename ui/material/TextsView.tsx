/**
 * The project's texts as a master–detail pair: the list (never without a selection while texts
 * exist) and the selected text with its name, kind, export and delete actions and its editor.
 */
import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { DotsThree, Export, Plus } from '@phosphor-icons/react';
import type { Editor } from '@tiptap/react';
import type * as Y from 'yjs';
import { useServices } from '../shell/services';
import { useProjectDoc } from '../documents/projectDoc';
import { exportNameStem } from '../export/csv';
import { exportPrintDocument } from '../export/printed';
import { newElementId } from '../screenplay/ids';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, Select, TextInput } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { TextEditor } from './TextEditor';
import { textsToMarkdown, textsToPlainText, textsToReport, type RichNode } from './textsExport';
import { addText, deleteText, newTextName, observeTexts, readTexts, textBody, textKinds, textLimits, updateText, type TextEntry, type TextKind } from './textsStore';
import { reportSubtitle, useSaveStatus } from './saveStatus';
import type { MaterialProject } from './useMaterialProject';
import styles from './Material.module.css';

type ExportKind = 'pdf' | 'md' | 'txt';

export function TextsView({ projectId, project }: { projectId: string; project: MaterialProject }) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const { data: texts, doc, error } = useProjectDoc(projectId, readTexts, observeTexts);
  const [chosen, setChosen] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const editorRef = useRef<Editor | null>(null);
  const onEditor = useCallback((editor: Editor | null) => {
    editorRef.current = editor;
  }, []);
  const { status, busy, run } = useSaveStatus();

  const list = texts ?? [];
  const selected: TextEntry | null = list.find((text) => text.id === chosen) ?? list[0] ?? null;
  const body: Y.XmlFragment | null = useMemo(() => (doc && selected ? textBody(doc, selected.id) : null), [doc, selected?.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const projectTitle = project.structure?.title ?? '';
  const shownName = (text: TextEntry) => (text.name.trim() === '' ? t('material.texts.untitled') : text.name);

  const add = (kind: TextKind) => {
    if (!doc) return;
    const id = newElementId();
    if (addText(doc, id, newTextName(list, kind, t(`material.texts.kinds.${kind}`)), kind, new Date().toISOString())) setChosen(id);
  };

  const exportText = (kind: ExportKind) => {
    if (!selected) return;
    const content = (editorRef.current?.getJSON() ?? { type: 'doc', content: [] }) as RichNode;
    const name = shownName(selected);
    const base = projectTitle === '' ? name : `${projectTitle} – ${name}`;
    void run(async () => {
      if (kind === 'pdf') {
        return exportPrintDocument(textsToReport(name, reportSubtitle(t, projectTitle, locale), content), 'portrait', {
          formatProfile: project.settings.pageFormat,
          name: base,
          language: project.settings.language,
          pageLabel: (page, pages) => t('material.reports.page', { page, pages }),
          platform,
          dialogTitle: t('material.texts.export'),
          typeName: t('material.reports.fileTypes.pdf'),
        });
      }
      const text = kind === 'md' ? textsToMarkdown(content) : textsToPlainText(content);
      return platform.saveFile({
        title: t('material.texts.export'),
        suggestedName: `${exportNameStem(base, name)}.${kind}`,
        type: { name: t(`material.texts.fileTypes.${kind}`), extensions: [kind] },
        data: new TextEncoder().encode(text),
      });
    });
  };

  const addMenu = (
    <MenuTrigger>
      <Button variant="secondary" size="sm" isDisabled={!canEdit || !doc || list.length >= textLimits.texts}>
        <Plus size={14} aria-hidden="true" />
        {t('material.texts.add')}
      </Button>
      <MenuPopover placement="bottom start">
        <Menu aria-label={t('material.texts.add')} onAction={(key) => add(key as TextKind)}>
          {textKinds.map((kind) => (
            <MenuItem key={kind} id={kind} label={t(`material.texts.kinds.${kind}`)} />
          ))}
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );

  if (error !== null) return <p role="alert" className={styles.notice}>{t('material.texts.storeError', { message: error })}</p>;
  if (texts === null) return <p className={styles.notice}>{t('material.loading')}</p>;

  return (
    <div className={styles.masterDetail}>
      <aside className={styles.list} aria-label={t('material.texts.list')}>
        <div className={styles.listHeader}>
          <h2 className={styles.heading}>{t('material.tabs.texts')}</h2>
          {addMenu}
        </div>
        {list.length === 0 ? (
          <p className={styles.muted}>{t('material.texts.empty')}</p>
        ) : (
          <ul role="listbox" aria-label={t('material.texts.list')} className={styles.entries}>
            {list.map((text) => (
              <li
                key={text.id}
                role="option"
                aria-selected={text.id === selected?.id}
                tabIndex={text.id === selected?.id ? 0 : -1}
                className={styles.entry}
                onClick={() => setChosen(text.id)}
                onKeyDown={(event) => {
                  const at = list.findIndex((entry) => entry.id === text.id);
                  const next = event.key === 'ArrowDown' ? list[at + 1] : event.key === 'ArrowUp' ? list[at - 1] : undefined;
                  if (next) {
                    event.preventDefault();
                    setChosen(next.id);
                  }
                }}
              >
                <span className={styles.entryName}>{shownName(text)}</span>
                <span className={styles.entryFacts}>{t(`material.texts.kinds.${text.kind}`)}</span>
              </li>
            ))}
          </ul>
        )}
      </aside>
      <section className={styles.detail}>
        {!selected || !doc || !body ? (
          <p className={styles.muted}>{t('material.texts.intro')}</p>
        ) : (
          <>
            <div className={styles.detailHeader}>
              <TextInput
                label={t('material.texts.name')}
                value={selected.name}
                maxLength={textLimits.name}
                isReadOnly={!canEdit}
                onChange={(name) => updateText(doc, selected.id, { name })}
                className={styles.grow}
              />
              <Select<TextKind>
                label={t('material.texts.kind')}
                value={selected.kind}
                isDisabled={!canEdit}
                onChange={(kind) => updateText(doc, selected.id, { kind })}
                options={textKinds.map((kind) => ({ value: kind, label: t(`material.texts.kinds.${kind}`) }))}
              />
              <MenuTrigger>
                <Button variant="secondary" isDisabled={busy}>
                  <Export size={16} aria-hidden="true" />
                  {t('material.texts.export')}
                </Button>
                <MenuPopover placement="bottom end">
                  <Menu aria-label={t('material.texts.export')} onAction={(key) => exportText(key as ExportKind)}>
                    {(['pdf', 'md', 'txt'] as const).map((kind) => (
                      <MenuItem key={kind} id={kind} label={t(`material.texts.exportAs.${kind}`)} />
                    ))}
                  </Menu>
                </MenuPopover>
              </MenuTrigger>
              <MenuTrigger>
                <Button variant="ghost" aria-label={t('material.texts.more')} isDisabled={!canEdit}>
                  <DotsThree size={16} aria-hidden="true" />
                </Button>
                <MenuPopover placement="bottom end">
                  <Menu aria-label={t('material.texts.more')} onAction={() => setConfirming(true)}>
                    <MenuItem id="delete" label={t('material.texts.delete')} />
                  </Menu>
                </MenuPopover>
              </MenuTrigger>
            </div>
            <p role="status" aria-live="polite" className={styles.status} data-kind={status?.kind}>
              {status?.text ?? ''}
            </p>
            <TextEditor
              key={selected.id}
              body={body}
              label={shownName(selected)}
              placeholder={t(`material.texts.placeholders.${selected.kind}`)}
              canEdit={canEdit}
              onEditor={onEditor}
            />
            <Dialog title={t('material.texts.deleteTitle')} role="alertdialog" isOpen={confirming} onOpenChange={setConfirming}>
              <p>{t('material.texts.deleteText', { name: shownName(selected) })}</p>
              <DialogActions>
                <Button onPress={() => setConfirming(false)}>{t('common.cancel')}</Button>
                <Button
                  variant="danger"
                  onPress={() => {
                    deleteText(doc, selected.id);
                    setConfirming(false);
                  }}
                >
                  {t('material.texts.delete')}
                </Button>
              </DialogActions>
            </Dialog>
          </>
        )}
      </section>
    </div>
  );
}
