/**
 * A strip of photos of the image store: thumbnails that open a large view, a remove button each,
 * and adding through the file dialog or by dropping image files, up to a maximum.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, X } from '@phosphor-icons/react';
import { Button, Dialog, DialogActions, IconButton } from '../shell/controls';
import { addToStrip, MoodboardImage, useMoodboardPictures } from './moodboardPictures';
import styles from './Material.module.css';

export type PhotoStripProps = {
  projectId: string;
  label: string;
  ids: readonly string[];
  onChange: (ids: string[]) => void;
  canEdit: boolean;
  max?: number;
};

export function PhotoStrip({ projectId, label, ids, onChange, canEdit, max = 12 }: PhotoStripProps) {
  const { t } = useTranslation();
  const pictures = useMoodboardPictures(projectId);
  const [notice, setNotice] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const free = Math.max(0, max - ids.length);

  const takeIn = async (blobs: readonly Blob[]) => {
    setNotice(null);
    const { ids: next, failure } = await addToStrip(ids, blobs, max, pictures.intake);
    if (next !== null) onChange(next);
    if (failure !== null) setNotice(t(failure === 'too_large' ? 'material.photos.tooLarge' : 'material.photos.unreadable'));
  };

  const accepts = (event: React.DragEvent) => canEdit && Array.from(event.dataTransfer.types).includes('Files');

  return (
    <div className={styles.column}>
      <div
        className={styles.strip}
        data-drop={over}
        aria-label={label}
        role="group"
        aria-busy={pictures.busy}
        onDragOver={(event) => {
          if (!accepts(event)) return;
          event.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(event) => {
          setOver(false);
          if (!accepts(event)) return;
          event.preventDefault();
          void takeIn(Array.from(event.dataTransfer.files).filter((file) => file.type.startsWith('image/')));
        }}
      >
        {ids.length === 0 && (
          <span className={styles.muted}>{pictures.busy ? t('material.photos.working') : t(canEdit ? 'material.photos.empty' : 'material.photos.emptyReadOnly')}</span>
        )}
        {ids.map((id, at) => (
          <span key={id} className={styles.thumb}>
            <button type="button" aria-label={t('material.photos.open', { number: at + 1 })} onClick={() => setOpen(id)} style={{ padding: 0, border: 0, background: 'none' }}>
              <MoodboardImage pictures={pictures} asset={id} />
            </button>
            {canEdit && (
              <span className={styles.thumbRemove}>
                <IconButton size="sm" icon={<X size={12} aria-hidden="true" />} label={t('material.photos.remove')} onPress={() => onChange(ids.filter((other) => other !== id))} />
              </span>
            )}
          </span>
        ))}
        <Button
          size="sm"
          variant="ghost"
          isDisabled={!canEdit || pictures.busy || free === 0}
          onPress={() => void pictures.pick(t('material.photos.pickTitle'), t('material.photos.fileType')).then(takeIn)}
        >
          <Plus size={14} aria-hidden="true" />
          {t('material.photos.add')}
        </Button>
      </div>
      {notice && (
        <p role="alert" className={styles.error}>
          {notice}
        </p>
      )}
      <Dialog title={label} size="large" isOpen={open !== null} onOpenChange={(isOpen) => !isOpen && setOpen(null)}>
        {open && <MoodboardImage pictures={pictures} asset={open} className={styles.large} />}
        <DialogActions>
          <Button onPress={() => setOpen(null)}>{t('common.close')}</Button>
        </DialogActions>
      </Dialog>
    </div>
  );
}
