/**
 * The beat dialog: title, description and colour of a new or existing beat; for an existing one
 * its scene in the script, or a heading and the place where a scene made from it would go.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions, TextInput } from '../shell/controls';
import type { OpenDocument } from '../documents/openDocument';
import type { SceneColor } from '../screenplay/contentSchema';
import { newElementId } from '../screenplay/ids';
import type { SceneEntry } from '../screenplay/sceneIndex';
import { beatLimits, sceneAnchor, type ArrangedColumn, type BeatEdit } from '../documents/beatBoard';
import { ColorSwatches } from './shared';
import styles from './boards.module.css';

export type BeatDialogTarget = { kind: 'new'; column: string } | { kind: 'edit'; beatId: string };

export const headingLimit = 200;

type Props = {
  target: BeatDialogTarget;
  columns: readonly ArrangedColumn[];
  scenes: ReadonlyMap<string, SceneEntry>;
  canEdit: boolean;
  session: OpenDocument | null;
  onOpenScene: (sceneId: string) => void;
  onClose: () => void;
};

export function BeatDialog({ target, columns, scenes, canEdit, session, onOpenScene, onClose }: Props) {
  const { t } = useTranslation();
  const existing = target.kind === 'edit' ? columns.flatMap((column) => column.beats).find((beat) => beat.id === target.beatId) : undefined;
  const [title, setTitle] = useState(existing?.title ?? '');
  const [text, setText] = useState(existing?.text ?? '');
  const [color, setColor] = useState<SceneColor | null>(existing?.color ?? null);
  const [heading, setHeading] = useState('');
  const [error, setError] = useState('');
  const edit = (edits: BeatEdit | BeatEdit[]) => session?.editBeats?.(edits);
  const linked = existing?.sceneId ? scenes.get(existing.sceneId) : undefined;
  const anchor = existing ? sceneAnchor(columns, existing.id, (id) => scenes.has(id)) : { place: 'end' as const };

  const save = (): boolean => {
    if (existing) {
      edit({ kind: 'updateBeat', id: existing.id, fields: { title, text, color } });
      return true;
    }
    if (target.kind !== 'new') return false;
    if (title.trim() === '' && text.trim() === '') {
      setError(t('beats.required'));
      return false;
    }
    edit({ kind: 'addBeat', id: newElementId(), column: target.column, fields: { title, text, color } });
    return true;
  };

  const makeScene = () => {
    if (!existing || !save()) return;
    const sceneId = newElementId();
    const synopsis = [title.trim(), text.trim()].filter((part) => part !== '').join('\n');
    const after = anchor.place === 'after' ? anchor.sceneId : undefined;
    const before = anchor.place === 'before' ? anchor.sceneId : undefined;
    const made = session?.insertScene?.(after, heading.trim(), synopsis, { id: sceneId, ...(before ? { beforeSceneId: before } : {}) });
    if (made) edit({ kind: 'updateBeat', id: existing.id, fields: { sceneId } });
    onClose();
  };

  const placeNote =
    anchor.place === 'after'
      ? t('cards.placeAfter', { number: scenes.get(anchor.sceneId)?.number ?? '' })
      : anchor.place === 'before'
        ? t('beats.placeBefore', { number: scenes.get(anchor.sceneId)?.number ?? '' })
        : t('cards.placeAtEnd');

  return (
    <Dialog title={existing ? t('beats.editBeat') : t('beats.newBeat')} size="large" isOpen onOpenChange={(open) => !open && onClose()}>
      <form
        className={styles.form}
        onSubmit={(event) => {
          event.preventDefault();
          if (canEdit && save()) onClose();
        }}
      >
        <TextInput
          label={t('beats.titleLabel')}
          value={title}
          onChange={(value) => {
            setTitle(value);
            setError('');
          }}
          placeholder={t('beats.titlePlaceholder')}
          maxLength={beatLimits.beatTitle}
          isReadOnly={!canEdit}
          focusOnMount
        />
        <label className={styles.textField}>
          <span className={styles.fieldLabel}>{t('beats.textLabel')}</span>
          <textarea
            className={styles.textarea}
            value={text}
            rows={4}
            maxLength={beatLimits.beatText}
            readOnly={!canEdit}
            onChange={(event) => {
              setText(event.target.value);
              setError('');
            }}
          />
        </label>
        <ColorSwatches label={t('beats.colorLabel')} value={color} onChange={setColor} isDisabled={!canEdit} />
        {error !== '' && (
          <p className={styles.error} role="alert">
            {error}
          </p>
        )}
        {existing && (
          <section className={styles.inScript} aria-labelledby="beat-in-script">
            <h3 id="beat-in-script" className={styles.subTitle}>
              {t('beats.inScript')}
            </h3>
            {linked ? (
              <div className={styles.linkedRow}>
                <span>{t('beats.linked', { number: linked.number, heading: linked.headingText })}</span>
                <Button
                  size="sm"
                  onPress={() => {
                    if (canEdit) save();
                    onClose();
                    onOpenScene(linked.id);
                  }}
                >
                  {t('beats.goToScene')}
                </Button>
              </div>
            ) : (
              <>
                <TextInput label={t('cards.headingLabel')} value={heading} onChange={setHeading} placeholder={t('cards.headingPlaceholder')} maxLength={headingLimit} isReadOnly={!canEdit} />
                <p className={styles.note}>{placeNote}</p>
                <div>
                  <Button size="sm" onPress={makeScene} isDisabled={!canEdit || session?.insertScene === undefined}>
                    {t('beats.makeScene')}
                  </Button>
                </div>
              </>
            )}
          </section>
        )}
        <DialogActions className={styles.dialogActions}>
          {existing && (
            <Button
              variant="danger"
              isDisabled={!canEdit}
              className={styles.pushStart}
              onPress={() => {
                edit({ kind: 'deleteBeat', id: existing.id });
                onClose();
              }}
            >
              {t('beats.deleteBeat')}
            </Button>
          )}
          <Button onPress={onClose}>{t('common.cancel')}</Button>
          <Button type="submit" variant="primary" isDisabled={!canEdit}>
            {existing ? t('beats.save') : t('cards.create')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
