import { describe, expect, it } from 'vitest';
import { resolveProfile, type ResolvedProfile } from '../../screenplay/profiles';
import { choiceTargetPrefix, effectiveZoom, fittingZoom, pageGeometry, type PageLabels } from './geometry';

const labels: PageLabels = {
  pageBreak: 'Seitenumbruch',
  comicPage: 'SEITE',
  comicPanel: 'PANEL',
  caption: 'ERZÄHLTEXT',
  choiceTarget: choiceTargetPrefix('weiter mit Szene {number}'),
  choiceNone: 'noch ohne Ziel',
};
const profile = resolveProfile('screenplay-us-letter');

const letter = resolveProfile('screenplay-us-letter');
const a4 = resolveProfile('screenplay-a4');

describe('page geometry', () => {
  it.each<[string, ResolvedProfile, number, number, number]>([
    ['Letter', letter, 2000, 1, 1],
    ['Letter', letter, 2000, 1.6, 1.6],
    // (700 - 33) / (85 * 9.6), to the hundredth below
    ['Letter', letter, 700, 1.25, 0.81],
    // (700 - 33) / (82.7 * 9.6)
    ['A4', a4, 700, 1.25, 0.84],
    ['Letter', letter, 300, 1, 0.5],
  ])('%s: canvas %i at zoom %f shows zoom %f', (_name, page, width, zoom, expected) => {
    expect(effectiveZoom(page, width, zoom)).toBe(expected);
  });

  // The page at the zoom shown is the printed page, its margins included: it fits the canvas
  // (or, at the smallest zoom, the canvas scrolls) and its text is 60 characters wide.
  it.each<[string, ResolvedProfile]>([
    ['Letter', letter],
    ['A4', a4],
  ])('%s: the whole printed page fits the canvas at every width', (_name, page) => {
    for (let width = 320; width <= 2400; width += 7) {
      const zoom = effectiveZoom(page, width, 1.6);
      const vars = pageGeometry(page, zoom, labels);
      const char = parseFloat(vars['--char-width']!);
      const sheet = parseFloat(vars['--text-width']!) + (Number(vars['--sheet-pad-left']) + Number(vars['--sheet-pad-right'])) * char;
      expect({ width, left: Number(vars['--sheet-pad-left']), right: Number(vars['--sheet-pad-right']) }).toEqual({ width, left: page.marginLeft, right: page.marginRight });
      expect(parseFloat(vars['--text-width']!)).toBeCloseTo(60 * char + 1, 2);
      expect(parseFloat(vars['--dialogue-width']!)).toBeCloseTo(35 * char, 2);
      if (zoom > 0.5) expect(sheet, `canvas ${width}`).toBeLessThanOrEqual(width - 32);
      else expect(fittingZoom(page, width), `canvas ${width}`).toBeLessThan(0.51);
    }
  });

  it('measures the page in characters of the zoomed script size', () => {
    const vars = pageGeometry(profile, 1.25, labels);
    expect(vars).toMatchObject({
      '--script-size': '20px',
      '--char-width': '12px',
      '--text-width': '721px',
      '--page-lines': String(profile.linesPerPage),
      '--character-indent': `${profile.elements.character.indent * 12}px`,
      '--scene-heading-case': 'uppercase',
      '--scene-heading-space': '2em',
      '--lyrics-style': 'italic',
      '--transition-align': 'right',
      '--dual-right': '372px',
      '--dual-dialogue-width': '312px',
      '--label-choice-target': '"weiter mit Szene"',
      '--label-caption': '"ERZÄHLTEXT"',
    });
  });
});
