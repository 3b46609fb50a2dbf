/**
 * The project's sketches: a grid of thumbnails with their names and actions, a new sketch, and
 * the sketch editor for the one being edited.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { DotsThree, Plus } from '@phosphor-icons/react';
import { useServices } from '../shell/services';
import { useProjectDoc } from '../documents/projectDoc';
import { newElementId } from '../screenplay/ids';
import { Button, Dialog, DialogActions, IconButton, Menu, MenuItem, MenuPopover } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { exportSketch } from './boardPdf';
import { SketchEditor } from './SketchEditor';
import { SketchThumbnail } from './SketchDrawing';
import { createSketch, deleteSketch, observeSketches, readSketches, type SketchEntry } from './sketchStore';
import { reportSubtitle, useSaveStatus } from './saveStatus';
import type { MaterialProject } from './useMaterialProject';
import styles from './Material.module.css';

export function SketchesView({ projectId, project }: { projectId: string; project: MaterialProject }) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const { data, doc, error } = useProjectDoc(projectId, readSketches, observeSketches);
  const [editing, setEditing] = useState<string | null>(null);
  const [removing, setRemoving] = useState<SketchEntry | null>(null);
  const { status, busy, run } = useSaveStatus();
  const sketches = data ?? [];
  const nameOf = (sketch: SketchEntry) => (sketch.name.trim() === '' ? t('material.sketch.untitled') : sketch.name);
  const projectTitle = project.structure?.title ?? '';

  const add = () => {
    if (!doc) return;
    const id = newElementId();
    createSketch(doc, id, t('material.sketches.defaultName', { number: sketches.length + 1 }), new Date().toISOString());
    setEditing(id);
  };

  const savePdf = (sketch: SketchEntry) => {
    const name = nameOf(sketch);
    void run(() =>
      exportSketch({
        name: projectTitle === '' ? name : `${projectTitle} – ${name}`,
        sketchName: name,
        subtitle: reportSubtitle(t, projectTitle, locale),
        shapes: sketch.shapes,
        formatProfile: project.settings.pageFormat,
        language: project.settings.language,
        dialogTitle: t('material.sketches.savePdf'),
        typeName: t('material.reports.fileTypes.pdf'),
        pageLabel: (page, pages) => t('material.reports.page', { page, pages }),
        platform,
      }),
    );
  };

  if (error !== null) return <p role="alert" className={styles.notice}>{error}</p>;
  if (data === null || !doc) return <p className={styles.notice}>{t('material.loading')}</p>;

  return (
    <div className={styles.masterDetail}>
      <aside className={styles.list} aria-labelledby="sketches-title">
        <div className={styles.listHeader}>
          <h2 id="sketches-title" className={styles.heading}>
            {t('material.sketches.title')}
          </h2>
          <IconButton icon={<Plus size={16} aria-hidden="true" />} label={t('material.sketches.add')} isDisabled={!canEdit} onPress={add} />
        </div>
        <p className={styles.muted}>{t('material.sketches.intro')}</p>
      </aside>
      <section className={styles.detail} aria-labelledby="sketches-title">
        <p role="status" aria-live="polite" className={styles.status} data-kind={status?.kind}>
          {status?.text ?? ''}
        </p>
        {sketches.length === 0 ? (
          <p className={styles.muted}>{t('material.sketches.empty')}</p>
        ) : (
          <ul className={styles.sketchGrid} aria-label={t('material.sketches.title')}>
            {sketches.map((sketch) => (
              <li key={sketch.id} className={styles.sketchCard}>
                <button type="button" className={styles.thumbnail} onClick={() => setEditing(sketch.id)} aria-label={nameOf(sketch)}>
                  <SketchThumbnail shapes={sketch.shapes} label={nameOf(sketch)} />
                </button>
                <div className={styles.cardFoot}>
                  <span className={styles.entryName}>{nameOf(sketch)}</span>
                  <MenuTrigger>
                    <Button variant="ghost" size="sm" aria-label={t('material.sketches.menu', { name: nameOf(sketch) })}>
                      <DotsThree size={16} aria-hidden="true" />
                    </Button>
                    <MenuPopover placement="bottom end">
                      <Menu
                        aria-label={t('material.sketches.menu', { name: nameOf(sketch) })}
                        disabledKeys={[...(canEdit ? [] : ['remove']), ...(busy ? ['pdf'] : [])]}
                        onAction={(key) => {
                          if (key === 'edit') setEditing(sketch.id);
                          else if (key === 'pdf') savePdf(sketch);
                          else setRemoving(sketch);
                        }}
                      >
                        <MenuItem id="edit" label={t('material.sketches.edit')} />
                        <MenuItem id="pdf" label={t('material.sketches.savePdf')} />
                        <MenuItem id="remove" label={t('material.sketches.remove')} />
                      </Menu>
                    </MenuPopover>
                  </MenuTrigger>
                </div>
              </li>
            ))}
          </ul>
        )}
        {editing !== null && <SketchEditor doc={doc} sketchId={editing} canEdit={canEdit} onClose={() => setEditing(null)} />}
        <Dialog title={t('material.sketches.removeTitle')} role="alertdialog" isOpen={removing !== null} onOpenChange={(open) => !open && setRemoving(null)}>
          <p>{removing ? t('material.sketches.removeText', { name: nameOf(removing) }) : ''}</p>
          <DialogActions>
            <Button onPress={() => setRemoving(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                if (removing) deleteSketch(doc, removing.id);
                setRemoving(null);
              }}
            >
              {t('material.sketches.remove')}
            </Button>
          </DialogActions>
        </Dialog>
      </section>
    </div>
  );
}
