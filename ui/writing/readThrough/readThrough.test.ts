import { describe, expect, it, vi } from 'vitest';
import { deShout, nameWordsOf } from './deShout';
import { buildReadSteps, readRange, sampleText, stepEnabled, type ReadElement, type ReadOptions } from './steps';
import { assignVoices, nearestRate, saveVoiceChoice, voiceChoicesLimit, voiceDisplayName, voiceOf, type Voice } from './voices';
import { createSpeechEngine, standbyEngine } from './speechEngine';

const names = nameWordsOf(['JOHN', 'MARIE-LUISE']);

describe('deShout', () => {
  it.each<[string, boolean, string]>([
    ['JOHN enters. The FBI agent follows.', false, 'John enters. The FBI agent follows.'],
    ['HE IS COMING', false, 'He Is Coming'],
    ['LOUIS XIV', false, 'Louis XIV'],
    ['The FBI and the CIA', false, 'The FBI and the CIA'],
    ['The FBI and the CIA', true, 'The Fbi and the Cia'],
    // A single letter neither joins nor closes a group: the loud run of four letters spreads over it.
    ['UN A BIGX', false, 'Un A Bigx'],
    // A lower-case word of two letters closes the group, so the short run before it stays.
    ['ABC is LONGER', false, 'ABC is Longer'],
    ['MARIE-LUISE winkt', false, 'Marie-Luise winkt'],
    ['KAPITEL IV beginnt', false, 'Kapitel IV beginnt'],
    ['MIX', true, 'MIX'],
    ['ÄRGER ÜBERALL', false, 'Ärger Überall'],
    ['A B', true, 'A B'],
  ])('%s (forced %s) becomes %s', (text, forced, expected) => {
    expect(deShout(text, forced, names, 'de-DE')).toBe(expected);
  });
});

const el = (id: string, type: string, text: string, omitted?: boolean): ReadElement => ({ id, type, text, ...(omitted ? { omitted } : {}) });
const wholeScript = { from: { index: 0, offset: 0 }, to: null };

describe('buildReadSteps', () => {
  it.each<[string, 'de' | 'en', string]>([
    ['INT. KÜCHE – NACHT', 'de', 'Innen. Küche. Nacht.'],
    ['EXT. MARKT – TAG', 'de', 'Außen. Markt. Tag.'],
    ['INT. BAR & GRILL – NIGHT', 'en', 'Interior. Bar And Grill. Night.'],
    ['INT./EXT. CAR – DAY', 'en', 'Interior and exterior. Car. Day.'],
    ['KÜCHE', 'de', 'Küche.'],
  ])('speaks the heading %s as %s', (heading, language, spoken) => {
    expect(buildReadSteps([el('h', 'scene_heading', heading)], wholeScript, language)[0]?.text).toBe(spoken);
  });

  const script = [
    el('h1', 'scene_heading', 'INT. FLUR – TAG'),
    el('a1', 'action', 'JOHN kommt <leise> herein & setzt sich.'),
    el('c1', 'character', 'JOHN (V.O.)'),
    el('p1', 'parenthetical', '( flüsternd )'),
    el('d1', 'dialogue', 'Hallo.'),
    el('l1', 'lyrics', 'La la.'),
    el('n1', 'note', 'Nicht lesen'),
    el('t1', 'transition', 'SCHNITT AUF:'),
    el('l2', 'lyrics', 'Summen.'),
    el('h2', 'scene_heading', 'INT. KELLER – NACHT', true),
    el('a2', 'action', 'Versteckt.'),
    el('s1', 'section', 'Akt 2'),
    el('a3', 'action', 'Danach.'),
    el('x1', 'action', '…'),
    el('cap', 'caption', 'SPÄTER'),
  ];

  it('maps types to kinds and speakers, skips omitted scenes and texts without letters', () => {
    const steps = buildReadSteps(script, wholeScript, 'de');
    expect(steps.map((step) => [step.elementId, step.kind, step.speaker])).toEqual([
      ['h1', 'heading', null],
      ['a1', 'action', null],
      ['p1', 'parenthetical', null],
      ['d1', 'speech', 'JOHN'],
      ['l1', 'speech', 'JOHN'],
      ['t1', 'transition', null],
      ['l2', 'action', null],
      ['a3', 'action', null],
      ['cap', 'caption', null],
    ]);
    expect(steps.find((step) => step.elementId === 'a1')?.text).toBe('John kommt leise herein und setzt sich.');
    expect(steps.find((step) => step.elementId === 'p1')?.text).toBe('flüsternd');
    expect(steps.find((step) => step.elementId === 't1')?.text).toBe('Schnitt Auf:');
  });

  it('enables speech and captions always, the rest by the options', () => {
    const defaults: ReadOptions = { headings: true, action: true, parentheticals: false, transitions: false };
    const kinds = buildReadSteps(script, wholeScript, 'de').filter((step) => stepEnabled(step, defaults)).map((step) => step.kind);
    expect(kinds).not.toContain('parenthetical');
    expect(kinds).not.toContain('transition');
    const none: ReadOptions = { headings: false, action: false, parentheticals: false, transitions: false };
    expect(buildReadSteps(script, wholeScript, 'de').filter((step) => stepEnabled(step, none)).map((step) => step.kind)).toEqual(['speech', 'speech', 'caption']);
  });

  it('cuts the first and last element of a range at their offsets', () => {
    const steps = buildReadSteps(script, { from: { index: 1, offset: 5 }, to: { index: 4, offset: 4 } }, 'de');
    expect(steps.map((step) => step.text)).toEqual(['kommt leise herein und setzt sich.', 'flüsternd', 'Hall']);
  });

  it('reads comic pages and panels as their label and text', () => {
    const comic = [el('pg', 'page', 'Dach'), el('pn', 'panel', ''), el('pn2', 'panel', 'NACHT')];
    expect(buildReadSteps(comic, wholeScript, 'de').map((step) => step.text)).toEqual(['Seite 1. Dach.', 'Panel 1.', 'Panel 2. Nacht.']);
  });
});

describe('readRange', () => {
  const scenes = [
    { elementIndex: 2, elementCount: 3 },
    { elementIndex: 7, elementCount: 2 },
  ];
  const at = (index: number, empty = true) => ({ from: { index, offset: 3 }, to: { index: index + 1, offset: 2 }, empty });
  it.each<[string, 'cursor' | 'scene' | 'selection', ReturnType<typeof at>, unknown]>([
    ['cursor', 'cursor', at(3), { from: { index: 3, offset: 0 }, to: null }],
    ['scene start', 'scene', at(4), { from: { index: 2, offset: 0 }, to: null }],
    ['after a scene (behind a section)', 'scene', at(5), { from: { index: 5, offset: 0 }, to: null }],
    ['before every scene', 'scene', at(1), { from: { index: 0, offset: 0 }, to: null }],
    ['empty selection', 'selection', at(3), { from: { index: 3, offset: 0 }, to: { index: 3, offset: null } }],
    ['selection', 'selection', at(3, false), { from: { index: 3, offset: 3 }, to: { index: 4, offset: 2 } }],
    ['cursor clamped to the script', 'cursor', at(40), { from: { index: 9, offset: 0 }, to: null }],
  ])('%s', (_name, from, selection, range) => {
    expect(readRange(from, selection, 10, scenes)).toEqual(range);
  });
});

describe('sampleText', () => {
  const long = `${'wort '.repeat(40)}ende`;
  const steps = buildReadSteps([el('h', 'scene_heading', 'INT. FLUR – TAG'), el('c', 'character', 'ANNA'), el('d', 'dialogue', long)], wholeScript, 'de');
  it('cuts a long text at the last blank before 160 characters', () => {
    const sample = sampleText(steps, 'ANNA', 'Anna');
    expect(sample.endsWith(' …')).toBe(true);
    expect(sample.length).toBeLessThanOrEqual(162);
    expect(sample.slice(0, -2).endsWith('wort')).toBe(true);
  });
  it('takes the first heading for the narrator and the fallback for a silent role', () => {
    expect(sampleText(steps, null, 'x')).toBe('Innen. Flur. Tag.');
    expect(sampleText(steps, 'BOB', 'Bob')).toBe('Bob');
  });
});

const voice = (id: string, lang: string, isDefault = false): Voice => ({ id, name: `Voice ${id}`, lang, isDefault });

describe('assignVoices', () => {
  it('shares one voice among every role with pitches in cue order', () => {
    const assignment = assignVoices(['A', 'B', 'C'], [voice('v1', 'de-DE')], 'de', undefined);
    expect(assignment.narrator).toEqual({ voiceId: 'v1', pitch: 1, chosen: false });
    expect([...assignment.characters.values()].map((entry) => entry.pitch)).toEqual([0.8, 1.2, 0.9]);
    expect(assignment.foreign).toBe(false);
  });

  it('repeats the pitches after seven users of a voice', () => {
    const cues = Array.from({ length: 8 }, (_, i) => `R${i}`);
    const pitches = [...assignVoices(cues, [voice('v', 'en-US')], 'en', undefined).characters.values()].map((entry) => entry.pitch);
    expect(pitches).toEqual([0.8, 1.2, 0.9, 1.1, 0.7, 1.3, 1, 0.8]);
  });

  it('prefers voices of the script language, the default one for the narrator, least used for roles', () => {
    const voices = [voice('en', 'en-GB'), voice('de1', 'de_DE'), voice('de2', 'DE-at', true)];
    const assignment = assignVoices(['A', 'B', 'C'], voices, 'de', undefined);
    expect(assignment.narrator?.voiceId).toBe('de2');
    expect([...assignment.characters].map(([name, entry]) => [name, entry.voiceId, entry.pitch])).toEqual([
      ['A', 'de1', 1],
      ['B', 'de1', 0.8],
      ['C', 'de2', 0.8],
    ]);
  });

  it('falls back to foreign voices and keeps saved choices that still exist', () => {
    const voices = [voice('en1', 'en-US'), voice('en2', 'en-GB')];
    const assignment = assignVoices(['A', 'B'], voices, 'de', { narrator: 'gone', characters: { B: 'en1', A: 'gone' } });
    expect(assignment.foreign).toBe(true);
    expect(assignment.narrator).toEqual({ voiceId: 'en1', pitch: 1, chosen: false });
    // B's saved voice counts first, so A gets the less used one.
    expect(assignment.characters.get('B')).toEqual({ voiceId: 'en1', pitch: 0.8, chosen: true });
    expect(assignment.characters.get('A')).toEqual({ voiceId: 'en2', pitch: 1, chosen: false });
    expect(voiceOf(assignment, 'NOBODY')).toBe(assignment.narrator);
  });

  it('assigns nothing without voices', () => {
    expect(assignVoices(['A'], [], 'de', undefined)).toEqual({ narrator: null, characters: new Map(), foreign: false });
  });
});

describe('saveVoiceChoice', () => {
  it('replaces and removes choices and drops an emptied project', () => {
    let choices = saveVoiceChoice({}, 'p', null, 'v1', 10);
    choices = saveVoiceChoice(choices, 'p', 'ANNA', 'v2', 20);
    expect(choices).toEqual({ p: { narrator: 'v1', characters: { ANNA: 'v2' }, at: 20 } });
    choices = saveVoiceChoice(choices, 'p', null, '#automatic', 30);
    expect(choices).toEqual({ p: { characters: { ANNA: 'v2' }, at: 30 } });
    expect(saveVoiceChoice(choices, 'p', 'ANNA', '#automatic', 40)).toEqual({});
  });

  it('stays within the size limit by dropping the least recently changed projects', () => {
    let choices = {};
    for (let i = 0; i < 400; i += 1) choices = saveVoiceChoice(choices, `project-${i}`, 'ROLE', 'x'.repeat(120), i);
    expect(JSON.stringify(choices).length).toBeLessThanOrEqual(voiceChoicesLimit);
    const kept = Object.keys(choices);
    expect(kept).toContain('project-399');
    expect(kept).not.toContain('project-0');
    expect(Math.min(...kept.map((key) => Number(key.slice(8))))).toBeGreaterThan(100);
  });
});

describe('rates and names', () => {
  it.each<[number, number]>([
    [1, 1],
    [0.875, 1],
    [1.125, 1],
    [1.375, 1.25],
    [0.625, 0.5],
    [1.9, 2],
    [0.5, 0.5],
  ])('the stored rate %s shows as %s', (stored, shown) => {
    expect(nearestRate(stored)).toBe(shown);
  });

  it.each<[string, string]>([
    ['Microsoft Katja - German (Germany)', 'Katja'],
    ['Google Deutsch', 'Deutsch'],
    ['espeak-ng German', 'espeak-ng German'],
    ['Apple  - x', 'Apple  - x'],
  ])('the voice %s is shown as %s', (name, shown) => {
    expect(voiceDisplayName(name)).toBe(shown);
  });
});

describe('SpeechEngine', () => {
  it('answers every request on stand-by with synthesis-unavailable, later', async () => {
    const engine = createSpeechEngine({ setTimeout, clearTimeout });
    expect(engine.supported).toBe(false);
    expect(engine.voices()).toEqual([]);
    const onError = vi.fn();
    engine.speak({ text: 'x', voiceId: 'v', rate: 1, pitch: 1 }, { onEnd: vi.fn(), onError });
    expect(onError).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(onError).toHaveBeenCalledWith('synthesis-unavailable');
    expect(standbyEngine().voicesKnown()).toBe(true);
  });
});

describe('SpeechEngine over a platform', () => {
  type FakeVoice = Pick<SpeechSynthesisVoice, 'voiceURI' | 'name' | 'lang' | 'localService' | 'default'>;
  function platform(voices: FakeVoice[]) {
    const spoken: { text: string; voice: FakeVoice | null; onend?: () => void; onerror?: (event: { error: string }) => void }[] = [];
    const listeners = new Set<() => void>();
    const calls: string[] = [];
    const synthesis = {
      getVoices: () => voices,
      speak: (utterance: (typeof spoken)[number]) => void spoken.push(utterance),
      pause: () => void calls.push('pause'),
      resume: () => void calls.push('resume'),
      cancel: () => void calls.push('cancel'),
      addEventListener: (_type: string, listener: () => void) => void listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => void listeners.delete(listener),
    };
    class Utterance {
      voice: FakeVoice | null = null;
      lang = '';
      rate = 1;
      pitch = 1;
      constructor(readonly text: string) {}
    }
    const scope = { speechSynthesis: synthesis, SpeechSynthesisUtterance: Utterance, setTimeout, clearTimeout } as never;
    return { scope, spoken, calls, listeners };
  }
  const local = (name: string, uri = name): FakeVoice => ({ voiceURI: uri, name, lang: 'de-DE', localService: true, default: false });

  it('keeps the first local voice of each URI and speaks with the chosen one, ending after the event', async () => {
    const { scope, spoken } = platform([local('Anna'), { ...local('Cloud'), localService: false }, local('Anna again', 'Anna'), local('Bernd')]);
    const engine = createSpeechEngine(scope);
    expect(engine.voices().map((v) => v.name)).toEqual(['Anna', 'Bernd']);
    expect(engine.voicesKnown()).toBe(true);
    const onEnd = vi.fn();
    engine.speak({ text: 'Hallo', voiceId: 'Bernd', rate: 1.5, pitch: 0.8 }, { onEnd, onError: vi.fn() });
    expect(spoken[0]).toMatchObject({ text: 'Hallo', lang: 'de-DE', rate: 1.5, pitch: 0.8 });
    spoken[0]!.onend!();
    expect(onEnd).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(onEnd).toHaveBeenCalledTimes(1));
  });

  it('takes every voice of the desktop web view, which gives no URIs and calls its voices remote', () => {
    const builtIn = ['kal', 'slt'].map((name) => ({ voiceURI: '', name, lang: 'en-US', localService: false, default: name === 'kal' }));
    expect(createSpeechEngine(platform(builtIn).scope).voices()).toEqual([]);
    expect(createSpeechEngine(platform(builtIn).scope, { allVoicesLocal: true }).voices().map((v) => v.id)).toEqual(['kal|en-US', 'slt|en-US']);
  });

  it('forgets a cancelled utterance and resumes the platform after cancelling', () => {
    const { scope, spoken, calls } = platform([local('Anna')]);
    const engine = createSpeechEngine(scope);
    const onError = vi.fn();
    engine.speak({ text: 'x', voiceId: 'Anna', rate: 1, pitch: 1 }, { onEnd: vi.fn(), onError });
    engine.cancel();
    spoken[0]!.onerror!({ error: 'interrupted' });
    expect(onError).not.toHaveBeenCalled();
    expect(calls).toEqual(['cancel', 'resume']);
  });

  it('waits for the voice list up to 2500 ms', async () => {
    vi.useFakeTimers();
    const { scope } = platform([]);
    const engine = createSpeechEngine(scope);
    expect(engine.voicesKnown()).toBe(false);
    const loaded = engine.loadVoices();
    vi.advanceTimersByTime(2500);
    await expect(loaded).resolves.toEqual([]);
    expect(engine.voicesKnown()).toBe(true);
    vi.useRealTimers();
  });

  it('reports a missing voice later', async () => {
    const engine = createSpeechEngine(platform([local('Anna')]).scope);
    const onError = vi.fn();
    engine.speak({ text: 'x', voiceId: 'gone', rate: 1, pitch: 1 }, { onEnd: vi.fn(), onError });
    await Promise.resolve();
    expect(onError).toHaveBeenCalledWith('voice-unavailable');
  });
});
