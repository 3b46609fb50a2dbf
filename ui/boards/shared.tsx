/** Pieces the board views share: the session hooks they read, colour swatches, the drop side. */
import { useTranslation } from 'react-i18next';
import { sceneColors, type SceneColor } from '../screenplay/contentSchema';
import type { SceneEntry, ScriptIndex } from '../screenplay/sceneIndex';
import { emptyIndex } from '../screenplay/sceneIndex';
import { useOpenDocument, useOpenDocumentField } from '../documents/useOpenDocument';
import type { OpenDocument } from '../documents/openDocument';
import styles from './boards.module.css';

export const beatDragType = 'application/x-quillhaven-beat';
export const sceneDragType = 'application/x-quillhaven-scene';

const noIndex = emptyIndex();

export function useBoardSession(): { session: OpenDocument | null; index: ScriptIndex; activeSceneId: string | null; language: string } {
  const session = useOpenDocument();
  const index = useOpenDocumentField(session, (state) => state.index, noIndex);
  const activeSceneId = useOpenDocumentField(session, (state) => state.activeSceneId, null);
  const language = useOpenDocumentField(session, (state) => state.meta.language, 'de');
  return { session, index, activeSceneId, language };
}

export const scenesById = (scenes: readonly SceneEntry[]) => new Map(scenes.map((scene) => [scene.id, scene]));

/** Before or after the element under the pointer: by its vertical middle, or its horizontal one in a row. */
export function dropSide(event: { clientX: number; clientY: number }, element: Element, horizontal = false): 'before' | 'after' {
  const box = element.getBoundingClientRect();
  return horizontal ? (event.clientX < box.left + box.width / 2 ? 'before' : 'after') : event.clientY < box.top + box.height / 2 ? 'before' : 'after';
}

export function ColorSwatches({ value, onChange, label, isDisabled }: { value: SceneColor | null; onChange: (color: SceneColor | null) => void; label: string; isDisabled?: boolean }) {
  const { t } = useTranslation();
  const choices: (SceneColor | null)[] = [null, ...sceneColors];
  return (
    <fieldset className={styles.swatches} disabled={isDisabled}>
      <legend className={styles.fieldLabel}>{label}</legend>
      {choices.map((color) => (
        <button
          key={color ?? 'none'}
          type="button"
          className={styles.swatch}
          aria-pressed={value === color}
          data-color={color ?? 'none'}
          title={t(`inspector.colors.${color ?? 'none'}`)}
          aria-label={t(`inspector.colors.${color ?? 'none'}`)}
          style={color ? { background: `var(--scene-${color})` } : undefined}
          onClick={() => onChange(color)}
        />
      ))}
    </fieldset>
  );
}
