import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tableReadsMap } from './channel';
import { hostAwayMs, hostAwayTimerMs, type TableReadFrom } from './tableReadStore';
import { ada, bea, documentId, moveTo, reading, rio, room, type PeerOptions } from './testing/room';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_800_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('starting a table read', () => {
  it.each<[TableReadFrom, number, string]>([
    ['start', 4, 'h'],
    ['scene', 1, 'a'],
    ['cursor', 2, 'd1'],
  ])('from %s (element %i) begins at %s and every device follows', (from, startIndex, position) => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', startIndex });
    const b = world.peer({ user: bea, session: 'sessionB' });
    expect(a.state().start(from, new Map([['ANNA', bea]]))).toBe(true);
    expect(a.state()).toMatchObject({ joined: true, leading: true, connected: true });
    expect(a.joins()).toBe(1);
    const stored = b.doc.getMap(tableReadsMap).toJSON()[documentId] as Record<string, unknown>;
    expect(stored).toEqual({
      id: 'reading-1',
      host: { id: 'u-ada', name: 'Ada', session: 'sessionA' },
      position,
      turn: 1,
      paused: false,
      assignments: { ANNA: { kind: 'member', id: 'u-bea', name: 'Bea' } },
      startedAt: 1_800_000_000_000,
      updatedAt: 1_800_000_000_000,
    });
    expect(b.state()).toMatchObject({ joined: false, leading: false, turn: { elementId: position } });
    expect(b.marks).toEqual([]);
    b.state().join();
    expect(b.marks.at(-1)).toBe(position);
    expect(b.state().present.map((person) => [person.name, person.here, person.joined])).toEqual([
      ['Ada', true, true],
      ['Bea', true, true],
    ]);
  });

  it('finds nothing to read after the cursor when only switched-off kinds follow', () => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', startIndex: 6 });
    expect(a.state().start('cursor', new Map())).toBe(false);
    expect(a.doc.getMap(tableReadsMap).size).toBe(0);
    expect(a.state().joined).toBe(false);
  });

  it.each<[string, PeerOptions]>([
    ['a blank own name', { user: { id: 'u-x', name: '   ' }, session: 's' }],
    ['a read-only role', { user: rio, session: 's', canLead: false }],
  ])('cannot lead with %s', (_name, options) => {
    const world = room();
    const x = world.peer(options);
    expect(x.state().canLead).toBe(false);
    expect(x.state().start('start', new Map())).toBe(false);
    expect(x.doc.getMap(tableReadsMap).size).toBe(0);
  });
});

describe('turns', () => {
  it('moves the host on at the end of the newest utterance only', () => {
    const { a, b } = reading();
    expect(a.speech.texts()).toEqual(['Innen. Küche.']);
    expect(b.speech.texts()).toEqual(['Innen. Küche.']);
    const first = a.speech.spoken[0]!;
    a.state().next();
    expect(a.speech.texts()).toEqual(['Innen. Küche.', 'Es regnet.']);
    first.callbacks.onEnd();
    expect(a.state()).toMatchObject({ speaking: true, reading: { position: 'a', turn: 2 } });
    b.speech.spoken.at(-1)!.callbacks.onEnd();
    expect(a.state().reading?.position).toBe('a');
    a.speech.spoken.at(-1)!.callbacks.onEnd();
    expect(b.state().reading).toMatchObject({ position: 'd1', turn: 3 });
    expect(b.marks.at(-1)).toBe('d1');
  });

  it.each<[string, string | null]>([
    ['interrupted', null],
    ['canceled', null],
    ['synthesis-failed', 'failed'],
  ])('an engine error %s leaves the problem %s and the position', (code, problem) => {
    const { a } = reading();
    a.speech.spoken[0]!.callbacks.onError(code);
    expect(a.state()).toMatchObject({ problem, speaking: false, reading: { position: 'h', turn: 1 } });
  });

  it('shows a missing voice as a problem and waits for the host', () => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', voices: false });
    a.state().start('start', new Map());
    expect(a.state()).toMatchObject({ problem: 'no_voices', speaking: false });
    a.state().next();
    expect(a.state()).toMatchObject({ problem: 'no_voices', reading: { position: 'a', turn: 2 } });
  });

  it("moves on when the member passes the turn on, and only for that turn's done", () => {
    const { world, a, b, r } = reading();
    moveTo(a, 'd1');
    expect(a.speech.texts()).not.toContain('Hallo.');
    expect(b.state()).toMatchObject({ mine: true, sent: false, turn: { reader: { kind: 'member', id: 'u-bea' } } });
    expect(r.state().mine).toBe(false);
    const turn = a.state().reading!.turn;

    const bea2 = (done: number) => ({ user: { ...bea, color: '#1971c2', documentId }, tableRead: { documentId, reading: 'reading-1', session: 'sessionB2', done } });
    world.device(bea2(turn - 1));
    world.device({ user: { ...rio, color: '#1971c2', documentId }, tableRead: { documentId, reading: 'reading-1', session: 'sessionR2', done: turn } });
    expect(a.state().reading?.turn).toBe(turn);

    b.state().next();
    expect(b.state()).toMatchObject({ sent: false, mine: false });
    expect(a.state().reading).toMatchObject({ position: 'd2', turn: turn + 1 });
    expect(r.state()).toMatchObject({ mine: true, sent: false });

    world.device(bea2(turn));
    a.state().refresh();
    expect(a.state().reading).toMatchObject({ position: 'd2', turn: turn + 1 });
  });

  it('marks the turn passed on while the host does not see it, and ignores a second press', () => {
    const { a, b } = reading();
    moveTo(a, 'd1');
    a.cut();
    b.state().next();
    expect(b.state()).toMatchObject({ sent: true, mine: true });
    const announced = b.awareness.getLocalState()!.tableRead;
    const spy = vi.spyOn(b.awareness, 'setLocalStateField');
    b.state().next();
    b.state().primary();
    expect(spy).not.toHaveBeenCalled();
    expect(b.awareness.getLocalState()!.tableRead).toBe(announced);
  });

  it('does not pass on while paused', () => {
    const { a, b } = reading();
    moveTo(a, 'd1');
    a.state().togglePause();
    b.state().next();
    expect(b.state().sent).toBe(false);
    expect(a.state().reading).toMatchObject({ position: 'd1', paused: true });
  });

  it('cancels speech on pause and speaks the turn again on resume', () => {
    const { a } = reading();
    const cancels = a.speech.cancels();
    a.state().primary();
    expect(a.state()).toMatchObject({ speaking: false, reading: { paused: true, position: 'h' } });
    expect(a.speech.cancels()).toBeGreaterThan(cancels);
    a.speech.spoken[0]!.callbacks.onEnd();
    expect(a.state().reading?.position).toBe('h');
    a.state().primary();
    expect(a.speech.texts()).toEqual(['Innen. Küche.', 'Innen. Küche.']);
    expect(a.state()).toMatchObject({ speaking: true, reading: { paused: false } });
  });

  it('stays at the first step on previous and goes back one step later on', () => {
    const { a } = reading();
    a.state().previous();
    expect(a.state().reading).toMatchObject({ position: 'h', turn: 2 });
    expect(a.speech.texts()).toEqual(['Innen. Küche.', 'Innen. Küche.']);
    a.state().next();
    a.state().next();
    a.state().previous();
    expect(a.state().reading?.position).toBe('a');
  });

  it('gives a role back to a voice by removing its entry', () => {
    const { a, b } = reading();
    a.state().assign('ANNA', 'voice');
    expect(Object.keys((b.doc.getMap(tableReadsMap).toJSON()[documentId] as { assignments: object }).assignments)).toEqual(['BEN']);
    a.state().assign('ANNA', rio);
    expect(b.state().reading?.assignments.get('ANNA')).toEqual({ kind: 'member', id: 'u-rio', name: 'Rio' });
  });

  it("keeps an edited element's text until the next move", () => {
    const { world, a, b } = reading();
    world.edit((steps) => steps.map((step) => (step.elementId === 'h' ? { ...step, text: 'Außen. Hof.' } : step)));
    b.state().refresh();
    a.state().togglePause();
    expect(b.state().turn?.text).toBe('Innen. Küche.');
    a.state().previous();
    expect(b.state().turn?.text).toBe('Außen. Hof.');
  });

  it('shows a deleted position as lost and goes on from its remembered place', () => {
    const { world, a, b } = reading();
    a.state().next();
    world.edit((steps) => steps.filter((step) => step.elementId !== 'a'));
    a.state().assign('BEN', 'voice');
    expect(a.state().turn).toBeNull();
    expect(a.state().reading?.position).toBe('a');
    b.state().refresh();
    a.state().next();
    expect(b.state().reading?.position).toBe('d1');
  });
});

describe('ending and taking over', () => {
  it('ends for every joined device after the last step', () => {
    const { a, b, r } = reading();
    moveTo(a, 'd2');
    a.state().next();
    expect(a.doc.getMap(tableReadsMap).size).toBe(0);
    for (const peer of [a, b, r]) expect(peer.state()).toMatchObject({ reading: null, joined: false, ended: true, turn: null });
    expect(b.marks.at(-1)).toBeNull();
    expect(b.awareness.getLocalState()!.tableRead).toBeNull();
    b.state().dismiss();
    expect(b.state()).toMatchObject({ ended: false, dismissed: true });
  });

  it("ends for everybody when the host's editor closes, a member only leaves", () => {
    const { a, b, r } = reading();
    r.state().leave();
    expect(r.state()).toMatchObject({ joined: false, ended: false });
    expect(a.state().present.find((person) => person.id === 'u-rio')?.joined).toBe(false);
    a.state().dispose();
    expect(b.state()).toMatchObject({ reading: null, ended: true });
    expect(r.state()).toMatchObject({ reading: null, ended: false });
  });

  it('sees the host away only after 30 seconds, through its timer, and lets writers take over', () => {
    const { a, b, r } = reading();
    moveTo(a, 'd1');
    const { turn } = a.state().reading!;
    a.cut();
    vi.advanceTimersByTime(hostAwayMs - 1);
    b.state().refresh();
    expect(b.state()).toMatchObject({ hostAway: false, mayTakeOver: false });
    vi.advanceTimersByTime(1);
    b.state().refresh();
    expect(b.state()).toMatchObject({ hostAway: true, mayTakeOver: true });
    vi.advanceTimersByTime(hostAwayTimerMs - hostAwayMs);
    expect(r.state()).toMatchObject({ hostAway: true, mayTakeOver: false, canLead: false });
    r.state().takeOver();
    r.state().stop();
    expect(b.doc.getMap(tableReadsMap).size).toBe(1);

    b.state().takeOver();
    expect(r.state().reading).toMatchObject({ host: { id: 'u-bea', session: 'sessionB' }, position: 'd1', paused: true, turn: turn + 1 });
    expect(b.state()).toMatchObject({ leading: true, joined: true, hostAway: false });
    expect(r.state()).toMatchObject({ hostAway: false, joined: true });
  });

  it('lets the same user take over at once from another device', () => {
    const { world, a } = reading();
    const again = world.peer({ user: ada, session: 'sessionA2' });
    expect(again.state()).toMatchObject({ hostAway: false, mayTakeOver: true, joined: false });
    again.state().takeOver();
    expect(again.state()).toMatchObject({ leading: true });
    expect(a.state()).toMatchObject({ leading: false, joined: true });
  });
});

describe('publishing', () => {
  it('writes the announcement only when it changes and publishes nothing for an unchanged state', () => {
    const { a, b } = reading();
    const announce = vi.spyOn(b.awareness, 'setLocalStateField');
    const published = vi.fn();
    const stop = b.store.subscribe(published);
    b.state().refresh();
    a.state().refresh();
    b.awareness.setLocalStateField('cursor', { anchor: 1 });
    expect(announce).toHaveBeenCalledTimes(1);
    expect(published).not.toHaveBeenCalled();
    a.state().next();
    expect(published).toHaveBeenCalled();
    expect(announce).toHaveBeenCalledTimes(1);
    stop();
  });

  it('withdraws the announcement from a channel it is detached from', () => {
    const { b } = reading();
    b.state().attach(null);
    expect(b.awareness.getLocalState()!.tableRead).toBeNull();
    expect(b.state()).toMatchObject({ connected: false, reading: null, ended: true });
  });
});
