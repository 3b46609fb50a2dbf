import { describe, expect, it } from 'vitest';
import { resolveProfile } from '../../screenplay/profiles';
import { choiceTargetPrefix, effectiveZoom, pageGeometry, sheetPadding, type PageLabels } from './geometry';

const labels: PageLabels = {
  pageBreak: 'Seitenumbruch',
  comicPage: 'SEITE',
  comicPanel: 'PANEL',
  caption: 'ERZÄHLTEXT',
  choiceTarget: choiceTargetPrefix('weiter mit Szene {number}'),
  choiceNone: 'noch ohne Ziel',
};
const profile = resolveProfile('screenplay-us-letter');

describe('page geometry', () => {
  it.each<[number, number, number]>([
    [2000, 1, 1],
    [2000, 1.6, 1.6],
    // (700 - 49) / 652.8
    [700, 1.25, 651 / 652.8],
    [300, 1, 0.5],
  ])('canvas %i at zoom %f shows zoom %f', (width, zoom, expected) => {
    expect(effectiveZoom(width, zoom)).toBeCloseTo(expected, 6);
  });

  it('measures the page in characters of the zoomed script size', () => {
    const vars = pageGeometry(profile, 1.25, labels, false);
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

  it('uses a fixed size and percentages in the compact layout', () => {
    const vars = pageGeometry(profile, 1.6, labels, true);
    expect(vars['--script-size']).toBe('15px');
    expect(vars['--dialogue-indent']).toBe(`${Math.round((profile.elements.dialogue.indent / 60) * 100000) / 1000}%`);
    expect(vars['--dual-character-indent']).toBe('16.667%');
  });

  it('splits the spare canvas width 60 to 40 within the margins', () => {
    expect(sheetPadding(profile, 2000, 9.6, 16)).toEqual({ left: profile.marginLeft, right: profile.marginRight });
    expect(sheetPadding(profile, 60 * 9.6 + 32 + 10 * 9.6, 9.6, 16)).toEqual({ left: 6, right: 4 });
    expect(sheetPadding(profile, 400, 9.6, 16)).toEqual({ left: 5, right: 3 });
  });
});
