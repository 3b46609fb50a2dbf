/**
 * The surface around the document view: measures the canvas, sets the page geometry variables
 * for the zoom that fits, switches to the compact layout on a narrow canvas and shows scene
 * numbers while the setting is on.
 */
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../shell/frame';
import { conventionsFor } from '../../screenplay/conventions';
import type { ScreenplayMeta } from '../../screenplay/contentSchema';
import { resolveProfile } from '../../screenplay/profiles';
import { choiceTargetPrefix, compactCanvasWidth, effectiveZoom, pageGeometry, sheetPadding } from './geometry';
import './page.css';

const spacingStep = 16;

export function PageCanvas({ meta, children }: { meta: Pick<ScreenplayMeta, 'language' | 'formatProfile' | 'scriptFormat'>; children: ReactNode }) {
  const { t } = useTranslation();
  const zoomSetting = useSettingsStore((state) => state.settings['editor.zoom']);
  const sceneNumbers = useSettingsStore((state) => state.settings['editor.showSceneNumbers']);
  const typewriter = useSettingsStore((state) => state.settings['editor.typewriter']);
  const ref = useRef<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(1200);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.clientWidth || 1200);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth || 1200));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const compact = width < compactCanvasWidth;
  const zoom = effectiveZoom(width, zoomSetting);
  const style = useMemo(() => {
    const profile = resolveProfile(meta.formatProfile, meta.scriptFormat);
    const conventions = conventionsFor(meta.language);
    const vars = pageGeometry(
      profile,
      zoom,
      {
        pageBreak: t('editor.pageBreak'),
        comicPage: conventions.pageLabel,
        comicPanel: conventions.panelLabel,
        caption: conventions.captionLabel,
        choiceTarget: choiceTargetPrefix(conventions.choiceTarget),
        choiceNone: t('editor.choiceWithoutTarget'),
      },
      compact,
    );
    const charWidth = (compact ? 15 : 16 * zoom) * 0.6;
    const padding = sheetPadding(profile, width, charWidth, spacingStep);
    return { ...vars, '--sheet-pad-left': String(padding.left), '--sheet-pad-right': String(padding.right) };
  }, [meta.formatProfile, meta.scriptFormat, meta.language, zoom, compact, width, t]);

  return (
    <div
      ref={ref}
      className="qh-page-canvas"
      style={style as React.CSSProperties}
      data-page-geometry=""
      data-compact={compact ? 'true' : undefined}
      data-scene-numbers={sceneNumbers && !compact ? 'true' : undefined}
      data-typewriter={typewriter ? 'true' : undefined}
      data-zoom={zoom}
      data-zoom-setting={zoomSetting}
    >
      {children}
    </div>
  );
}
