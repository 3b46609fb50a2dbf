/**
 * The page geometry of the editor surface as CSS variables: the script size from the zoom, the
 * text width of 60 characters, the printed page's margins, every element type's indent, width,
 * space, case, alignment and style, the dual-dialogue columns and the labels the style sheet
 * draws. The page is the printed page at every width: a narrow canvas scales it down (and past
 * the smallest zoom scrolls it), it never narrows its lines or its margins.
 */
import { elementTypes } from '../../screenplay/contentSchema';
import { dualColumns, type ResolvedProfile } from '../../screenplay/profiles';

export const textColumns = 60;
const baseScriptSize = 16;
const characterRatio = 0.6;
/** The canvas's padding beside the sheet, both sides together. */
const canvasPadding = 32;
/** The smallest zoom; a canvas too narrow for the page at it scrolls sideways. */
export const minimumZoom = 0.5;

export type PageLabels = {
  pageBreak: string;
  comicPage: string;
  comicPanel: string;
  caption: string;
  /** The choice-target text before "{number}". */
  choiceTarget: string;
  choiceNone: string;
};

/** The printed page's width in characters: its left margin, the text and its right margin. */
export const pageColumns = (profile: ResolvedProfile) => profile.marginLeft + textColumns + profile.marginRight;

/** The zoom at which the whole page fits a canvas `canvasWidth` wide (its scrollbar not counted). */
export const fittingZoom = (profile: ResolvedProfile, canvasWidth: number) =>
  (canvasWidth - canvasPadding - 1) / (pageColumns(profile) * baseScriptSize * characterRatio);

/**
 * The zoom that fits the canvas: at most the setting, at least the smallest zoom. A fitted zoom
 * goes down to the hundredth, so that a canvas resized by a pixel or two lays nothing out again.
 */
export function effectiveZoom(profile: ResolvedProfile, canvasWidth: number, zoom: number): number {
  return Math.max(minimumZoom, Math.min(zoom, Math.floor(fittingZoom(profile, canvasWidth) * 100) / 100));
}

export const choiceTargetPrefix = (template: string) => template.split('{number}')[0]?.trim() ?? '';

const cssString = (text: string) => JSON.stringify(text);
const px = (value: number) => `${Math.round(value * 1000) / 1000}px`;

export function pageGeometry(profile: ResolvedProfile, zoom: number, labels: PageLabels): Record<string, string> {
  const scriptSize = baseScriptSize * zoom;
  const char = scriptSize * characterRatio;
  const measure = (columns: number) => px(columns * char);
  const vars: Record<string, string> = {
    '--script-size': px(scriptSize),
    '--char-width': px(char),
    '--text-width': px(textColumns * char + 1),
    '--page-margin-left': px(profile.marginLeft * char),
    '--page-margin-right': px(profile.marginRight * char),
    '--page-margin-top': `${profile.marginTop}em`,
    // The sheet's side paddings in characters: the printed margins.
    '--sheet-pad-left': String(profile.marginLeft),
    '--sheet-pad-right': String(profile.marginRight),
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
