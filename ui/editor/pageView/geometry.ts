/**
 * The page geometry of the editor surface as CSS variables: the script size from the zoom, the
 * text width of 60 characters, margins, every element type's indent, width, space, case,
 * alignment and style, the dual-dialogue columns and the labels the style sheet draws.
 */
import { elementTypes } from '../../screenplay/contentSchema';
import { dualColumns, type ResolvedProfile } from '../../screenplay/profiles';

export const textColumns = 60;
/** Below this canvas width the page is shown without the sheet look. */
export const compactCanvasWidth = 560;
const baseScriptSize = 16;
const compactScriptSize = 15;
const characterRatio = 0.6;
const canvasPadding = 48;
const sheetColumns = textColumns + 8;

export type PageLabels = {
  pageBreak: string;
  comicPage: string;
  comicPanel: string;
  caption: string;
  /** The choice-target text before "{number}". */
  choiceTarget: string;
  choiceNone: string;
};

/** The zoom that fits the canvas: at most the setting, at least 0.5. */
export function effectiveZoom(canvasWidth: number, zoom: number): number {
  const fits = (canvasWidth - canvasPadding - 1) / (sheetColumns * baseScriptSize * characterRatio);
  return Math.max(0.5, Math.min(zoom, fits));
}

export const choiceTargetPrefix = (template: string) => template.split('{number}')[0]?.trim() ?? '';

const cssString = (text: string) => JSON.stringify(text);
const px = (value: number) => `${Math.round(value * 1000) / 1000}px`;
const percent = (columns: number) => `${Math.round((columns / textColumns) * 100000) / 1000}%`;

export function pageGeometry(profile: ResolvedProfile, zoom: number, labels: PageLabels, compact: boolean): Record<string, string> {
  const scriptSize = compact ? compactScriptSize : baseScriptSize * zoom;
  const char = scriptSize * characterRatio;
  const measure = (columns: number) => (compact ? percent(columns) : px(columns * char));
  const vars: Record<string, string> = {
    '--script-size': px(scriptSize),
    '--char-width': px(char),
    '--text-width': px(textColumns * char + 1),
    '--page-margin-left': px(profile.marginLeft * char),
    '--page-margin-right': px(profile.marginRight * char),
    '--page-margin-top': `${profile.marginTop}em`,
    '--page-lines': String(profile.linesPerPage),
    '--dual-right': measure(dualColumns.rightColumn),
    '--label-page-break': cssString(labels.pageBreak),
    '--label-comic-page': cssString(labels.comicPage),
    '--label-comic-panel': cssString(labels.comicPanel),
    '--label-caption': cssString(labels.caption),
    '--label-choice-target': cssString(labels.choiceTarget),
    '--label-choice-none': cssString(labels.choiceNone),
  };
  for (const type of elementTypes) {
    const geometry = profile.elements[type];
    const name = type.replace(/_/g, '-');
    vars[`--${name}-indent`] = measure(geometry.indent);
    vars[`--${name}-width`] = measure(geometry.width);
    vars[`--${name}-space`] = `${geometry.spaceBefore}em`;
    vars[`--${name}-case`] = geometry.uppercase ? 'uppercase' : 'none';
    vars[`--${name}-align`] = geometry.align;
    vars[`--${name}-style`] = geometry.italic ? 'italic' : 'normal';
  }
  for (const type of ['character', 'parenthetical', 'dialogue', 'lyrics'] as const) {
    vars[`--dual-${type}-indent`] = measure(dualColumns[type].indent);
    vars[`--dual-${type}-width`] = measure(dualColumns[type].width);
  }
  return vars;
}

/** Side paddings of the sheet in characters: 60 % and 40 % of what the canvas leaves beside the text. */
export function sheetPadding(profile: ResolvedProfile, canvasWidth: number, charWidth: number, spacing: number) {
  const spare = Math.max(0, (canvasWidth - 2 * spacing) / charWidth - textColumns);
  const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));
  return { left: clamp(spare * 0.6, 5, profile.marginLeft), right: clamp(spare * 0.4, 3, profile.marginRight) };
}
