import { describe, expect, it } from 'vitest';
import { parseContent } from '../screenplay/content';
import { createProjectInputSchema } from '../shell/records';
import { sampleProjectInput, samplePilot } from './sampleProject';

const contentOf = (json: string) => {
  const parsed = parseContent(json);
  if (!parsed.ok) throw new Error('content does not parse');
  return parsed.document;
};

describe('the sample project', () => {
  it.each<['de' | 'en', string, string]>([
    ['de', 'Staffel 1', 'INT. WOHNZIMMER – NACHT'],
    ['en', 'Season 1', 'INT. LIVING ROOM – NIGHT'],
  ])('in %s is a valid series with a 38-element pilot', (language, seasonTitle, firstHeading) => {
    const input = sampleProjectInput(language, language === 'de' ? 'screenplay-a4' : 'screenplay-us-letter');
    expect(createProjectInputSchema.parse(input)).toEqual(input);
    expect(input).toMatchObject({ title: 'Sample Project', kind: 'series' });
    expect(input.structure).toEqual({
      type: 'series',
      seasons: [{ number: 1, title: seasonTitle, episodes: [{ number: 1, title: 'Pilot', documentKey: 's1e1' }] }],
    });
    const pilot = contentOf(input.documents[0]!.contentJson);
    expect(pilot.elements).toHaveLength(38);
    expect(pilot.meta.titlePage).toMatchObject({ title: 'Pilot', credit: 'Sample Project' });
    expect(pilot.elements[0]).toMatchObject({ type: 'scene_heading', content: [{ text: firstHeading }] });
    expect(input.documents[0]!.summary.sceneCount).toBe(3);
  });

  it('has the same element types in both languages and new ids each time', () => {
    const types = (language: 'de' | 'en') => samplePilot(language, 'screenplay-a4').elements.map((e) => e.type);
    expect(types('de')).toEqual(types('en'));
    const ids = (language: 'de' | 'en') => samplePilot(language, 'screenplay-a4').elements.map((e) => e.id);
    expect(new Set([...ids('de'), ...ids('de')]).size).toBe(76);
  });
});
