import { describe, expect, it } from 'vitest';
import { emptyHighlights, highlightColorOf, speakerOfElements, toggleHighlight, type HighlightList } from './highlights';

const toggleAll = (names: string[], start: HighlightList = emptyHighlights) =>
  names.reduce((list, name) => toggleHighlight(list, 'p1', name), start);

describe('character highlights', () => {
  it('hands out the least used colour, the earlier one on a tie', () => {
    const four = toggleAll(['ANNA', 'BEN', 'CARL', 'DORA']);
    expect(four.characters.map((character) => character.color)).toEqual(['yellow', 'green', 'blue', 'violet']);
    const again = toggleAll(['BEN', 'EVA'], four);
    expect(again.characters).toEqual([
      { name: 'ANNA', color: 'yellow' },
      { name: 'CARL', color: 'blue' },
      { name: 'DORA', color: 'violet' },
      { name: 'EVA', color: 'green' },
    ]);
    const seven = toggleAll(['F', 'G', 'H'], again);
    expect(seven.characters.map((character) => character.color)).toEqual([
      'yellow', 'blue', 'violet', 'green', 'orange', 'teal', 'yellow',
    ]);
  });

  it('belongs to one project', () => {
    const list = toggleAll(['ANNA']);
    expect(highlightColorOf(list, 'p1', 'ANNA')).toBe('yellow');
    expect(highlightColorOf(list, 'p2', 'ANNA')).toBeNull();
    const other = toggleHighlight(list, 'p2', 'BEN');
    expect(other).toEqual({ projectId: 'p2', characters: [{ name: 'BEN', color: 'yellow' }] });
  });

  it('knows who speaks each element', () => {
    const elements = [
      ['action', 'Anna kommt.'],
      ['character', 'Anna (O.S.) ^'],
      ['parenthetical', '(leise)'],
      ['dialogue', 'Hallo.'],
      ['note', 'Notiz'],
      ['dialogue', 'Weiter.'],
      ['action', 'Sie geht.'],
      ['dialogue', 'Niemand.'],
      ['character', ''],
      ['dialogue', 'Leer.'],
    ].map(([type, text]) => ({ type: type!, text: text! }));
    expect(speakerOfElements(elements, 'de-DE')).toEqual([
      null, 'ANNA', 'ANNA', 'ANNA', null, 'ANNA', null, null, null, null,
    ]);
  });
});
