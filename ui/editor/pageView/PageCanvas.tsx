/**
 * The surface around the document view: measures the canvas, sets the page geometry variables
 * for the zoom at which the printed page fits (scrolling sideways below the smallest zoom) and
 * shows scene numbers while the setting is on.
 */
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../shell/frame';
import { conventionsFor } from '../../screenplay/conventions';
import type { ScreenplayMeta } from '../../screenplay/contentSchema';
import { resolveProfile } from '../../screenplay/profiles';
import { choiceTargetPrefix, effectiveZoom, fittingZoom, minimumZoom, pageGeometry } from './geometry';
import './page.css';

export function PageCanvas({ meta, children }: { meta: Pick<ScreenplayMeta, 'language' | 'formatProfile' | 'scriptFormat'>; children: ReactNode }) {
  const { t } = useTranslation();
  const zoomSetting = useSettingsStore((state) => state.settings['editor.zoom']);
  const sceneNumbers = useSettingsStore((state) => state.settings['editor.showSceneNumbers']);
  const typewriter = useSettingsStore((state) => state.settings['editor.typewriter']);
  // The width the canvas gives its sheet: a probe as wide as the canvas, with a scrollbar as the
  // canvas has, so that the page never runs under the canvas's scrollbar.
  const probe = useRef<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(1200);

  useLayoutEffect(() => {
    const element = probe.current;
    if (!element) return;
    // A hidden editor (another view shown) keeps the width it had.
    const measured = (next: number) => next > 0 && setWidth(next);
    measured(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => measured(entries.at(-1)!.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const profile = useMemo(() => resolveProfile(meta.formatProfile, meta.scriptFormat), [meta.formatProfile, meta.scriptFormat]);
  const zoom = effectiveZoom(profile, width, zoomSetting);
  const scrolls = fittingZoom(profile, width) < minimumZoom;
  const style = useMemo(() => {
    const conventions = conventionsFor(meta.language);
    return pageGeometry(profile, zoom, {
      pageBreak: t('editor.pageBreak'),
      comicPage: conventions.pageLabel,
      comicPanel: conventions.panelLabel,
      caption: conventions.captionLabel,
      choiceTarget: choiceTargetPrefix(conventions.choiceTarget),
      choiceNone: t('editor.choiceWithoutTarget'),
    });
  }, [profile, meta.language, zoom, t]);

  return (
    <div
      className="qh-page-canvas"
      style={style as React.CSSProperties}
      data-page-geometry=""
      data-page-scrolls={scrolls ? 'true' : undefined}
      data-scene-numbers={sceneNumbers ? 'true' : undefined}
      data-typewriter={typewriter ? 'true' : undefined}
      data-zoom={zoom}
      data-zoom-setting={zoomSetting}
    >
      <div ref={probe} className="qh-canvas-probe" aria-hidden="true" />
      {children}
    </div>
  );
}
