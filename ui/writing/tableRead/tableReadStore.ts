/**
 * The table read of one open script: every device runs this store; only the host writes the
 * reading record, the others follow it and pass their turns on through their announcements.
 * Every change of the record, the presence, the role, the team or the user re-evaluates it.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SpeechEngine } from '../readThrough/speechEngine';
import { stepEnabled, type ReadKind, type ReadOptions, type ReadStep } from '../readThrough/steps';
import type { TableReadChannel } from './channel';
import { announcesReading, presentPeople, type MemberReader, type Person, type PresentPerson, type Reader, type TableReading } from './records';

export type TableReadFrom = 'cursor' | 'scene' | 'start';
export type TableReadProblem = 'unsupported' | 'no_voices' | 'failed';
export type TableTurn = { elementId: string; kind: ReadKind; speaker: string | null; text: string; reader: Reader };

export const hostAwayMs = 30_000;
export const hostAwayTimerMs = 30_050;

export type TableReadFields = {
  team: boolean;
  connected: boolean;
  me: Person | null;
  canLead: boolean;
  reading: TableReading | null;
  joined: boolean;
  leading: boolean;
  present: PresentPerson[];
  turn: TableTurn | null;
  mine: boolean;
  sent: boolean;
  hostAway: boolean;
  mayTakeOver: boolean;
  speaking: boolean;
  problem: TableReadProblem | null;
  ended: boolean;
  dismissed: boolean;
  dialogOpen: boolean;
};

export type TableReadActions = {
  start(from: TableReadFrom, assignments: ReadonlyMap<string, Person>): boolean;
  join(): void;
  leave(): void;
  next(): void;
  previous(): void;
  togglePause(): void;
  stop(): void;
  takeOver(): void;
  assign(role: string, reader: Person | 'voice'): void;
  primary(): void;
  dismiss(): void;
  setDialogOpen(open: boolean): void;
  attach(channel: TableReadChannel | null): void;
  refresh(): void;
  dispose(): void;
};

export type TableReadState = TableReadFields & TableReadActions;
export type TableReadStore = StoreApi<TableReadState>;

export type TableReadDeps = {
  documentId: string;
  session: string;
  engine: SpeechEngine;
  newId(): string;
  now?(): number;
  /** The signed-in user, or null. */
  me(): Person | null;
  /** The project belongs to a team. */
  team(): boolean;
  /** The cloud role allows writing. */
  canLead(): boolean;
  /** The read steps of the whole script. */
  steps(): ReadStep[];
  /** The step of one element; null when it is gone or inside an omitted scene. */
  stepOf(elementId: string): ReadStep | null;
  /** The element index a reading from there begins at. */
  startIndex(from: TableReadFrom): number;
  options(): ReadOptions;
  rate(): number;
  voice(speaker: string | null): { voiceId: string; pitch: number } | null;
  /** Marks the element in the editor and scrolls it into view; null clears the mark. */
  onStep(elementId: string | null): void;
  /** Called when this device joins: the editor's own read-through stops. */
  onJoin(): void;
};

/** Records and lists are compared by their JSON text; the assignments' map as its entries. */
const jsonText = (value: unknown) => JSON.stringify(value, (_key, held: unknown) => (held instanceof Map ? [...held] : held));
const listFields = ['me', 'reading', 'present', 'turn'] as const;

export function createTableReadStore(deps: TableReadDeps): TableReadStore {
  const { engine, documentId, session } = deps;
  // The clock is looked up at each call, so that a page's replaced clock is the one that counts.
  const now = () => (deps.now ? deps.now() : Date.now());
  let channel: TableReadChannel | null = null;
  let unlisten: () => void = () => undefined;
  let joinedId: string | null = null;
  let passed: number | null = null;
  let elementIndex = -1;
  let missingSince: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let utterances = 0;
  let turnKey: string | null = null;
  let turnMemo = '';
  let disposed = false;

  return createStore<TableReadState>()((set, get) => {
    const record = () => (channel !== null && deps.team() ? channel.read() : null);
    const myself = () => {
      const me = deps.me();
      return me === null ? null : { id: me.id, name: me.name };
    };
    const mayLead = (me: Person | null) => deps.team() && me !== null && me.name.trim() !== '' && deps.canLead();
    const clearTimer = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const silence = () => {
      utterances += 1;
      engine.cancel();
    };

    const write = (reading: TableReading | null) => channel?.write(reading);
    const moved = (reading: TableReading, step: ReadStep): TableReading => ({ ...reading, position: step.elementId, turn: reading.turn + 1, updatedAt: now() });

    /** The next (or previous) enabled step from the record's position; when its element is gone, from the remembered index. */
    const neighbour = (reading: TableReading, direction: 1 | -1): ReadStep | null => {
      const steps = deps.steps();
      const options = deps.options();
      const at = steps.findIndex((step) => step.elementId === reading.position);
      if (at >= 0) {
        for (let index = at + direction; index >= 0 && index < steps.length; index += direction) if (stepEnabled(steps[index]!, options)) return steps[index]!;
        return direction === -1 && stepEnabled(steps[at]!, options) ? steps[at]! : null;
      }
      const candidates = steps.filter((step) => stepEnabled(step, options));
      if (direction === 1) return candidates.find((step) => step.elementIndex >= elementIndex) ?? null;
      return candidates.filter((step) => step.elementIndex < elementIndex).pop() ?? null;
    };
    const moveOn = (reading: TableReading) => {
      const step = neighbour(reading, 1);
      write(step === null ? null : moved(reading, step));
    };

    const readerOf = (reading: TableReading, step: ReadStep): Reader => {
      if (step.kind !== 'speech' || step.speaker === null) return { kind: 'voice' };
      return reading.assignments.get(step.speaker) ?? { kind: 'voice' };
    };

    const speak = (key: string) => {
      const { turn } = get();
      if (turn === null || turnKey !== key) return;
      if (!engine.supported) {
        set({ problem: 'unsupported' });
        return;
      }
      if (!engine.voicesKnown()) {
        void engine.loadVoices().then(() => {
          if (turnKey === key && !disposed) speak(key);
        });
        return;
      }
      const voice = deps.voice(turn.speaker);
      if (voice === null) {
        set({ problem: 'no_voices' });
        return;
      }
      utterances += 1;
      const mine = utterances;
      const spoken = get().reading!;
      set({ speaking: true });
      engine.speak(
        { text: turn.text, voiceId: voice.voiceId, rate: deps.rate(), pitch: voice.pitch },
        {
          onEnd() {
            if (mine !== utterances) return;
            set({ speaking: false });
            const current = record();
            if (get().leading && current !== null && current.id === spoken.id && current.turn === spoken.turn && !current.paused) moveOn(current);
          },
          onError(code) {
            if (mine !== utterances) return;
            set({ speaking: false });
            if (code !== 'interrupted' && code !== 'canceled') set({ problem: 'failed' });
          },
        },
      );
    };

    const evaluate = () => {
      if (disposed) return;
      const reading = record();
      const held = get();
      const fields: Partial<TableReadFields> = {};
      if (joinedId !== null && (reading === null || reading.id !== joinedId)) {
        joinedId = null;
        passed = null;
        fields.ended = true;
      }
      if (reading !== null && reading.id !== held.reading?.id) {
        fields.dismissed = false;
        fields.ended = false;
      }

      const team = deps.team();
      const me = myself();
      const joined = joinedId !== null;
      const leading = joined && reading !== null && reading.host.session === session;
      const connected = team && channel !== null && channel.live && me !== null;
      const devices = channel?.devices() ?? [];
      const hostPresent =
        reading !== null && devices.some(({ reader }) => announcesReading(reader, documentId, reading.id) && reader.session === reading.host.session);

      if (reading === null || !connected || hostPresent || leading) {
        missingSince = null;
        clearTimer();
      } else if (missingSince === null) {
        missingSince = now();
        timer = setTimeout(() => {
          timer = null;
          evaluate();
        }, hostAwayTimerMs);
      }
      const hostAway = missingSince !== null && now() - missingSince >= hostAwayMs;

      let turn = held.turn;
      const memo = reading === null ? '' : jsonText([reading.id, reading.turn, reading.position, reading.assignments]);
      if (memo !== turnMemo) {
        turnMemo = memo;
        const step = reading?.position == null ? null : deps.stepOf(reading.position);
        turn = null;
        if (reading !== null && step !== null) {
          elementIndex = step.elementIndex;
          turn = { elementId: step.elementId, kind: step.kind, speaker: step.speaker, text: step.text, reader: readerOf(reading, step) };
        }
      }
      const canLead = mayLead(me);
      const mine = joined && turn !== null && turn.reader.kind === 'member' && me !== null && turn.reader.id === me.id;
      const mayTakeOver =
        reading !== null && me !== null && connected && canLead && !leading && (reading.host.id === me.id || hostAway);

      Object.assign(fields, {
        team,
        connected,
        me,
        canLead,
        reading,
        joined,
        leading,
        present: presentPeople(devices, documentId, reading),
        turn,
        mine,
        sent: joined && reading !== null && passed === reading.turn,
        hostAway,
        mayTakeOver,
      } satisfies Partial<TableReadFields>);
      for (const name of listFields) if (name in fields && jsonText(fields[name]) === jsonText(held[name])) delete fields[name];
      const changed = (Object.keys(fields) as (keyof TableReadFields)[]).filter((name) => fields[name] !== held[name]);
      if (changed.length > 0) set(Object.fromEntries(changed.map((name) => [name, fields[name]])) as Partial<TableReadFields>);

      if (leading && reading !== null && turn !== null && !reading.paused && turn.reader.kind === 'member') {
        const reader = turn.reader;
        const done = devices.some(({ user, reader: announced }) => user?.id === reader.id && announcesReading(announced, documentId, reading.id) && announced.done === reading.turn);
        if (done) {
          moveOn(reading);
          return;
        }
      }

      const key = joined && reading !== null ? [reading.id, reading.turn, reading.position ?? '', turn?.reader.kind ?? '', reading.paused].join('|') : null;
      if (key !== turnKey) {
        const wasTakingPart = turnKey !== null;
        turnKey = key;
        if (wasTakingPart || key !== null) silence();
        set({ speaking: false, problem: null });
        deps.onStep(key !== null && reading !== null ? reading.position : null);
        if (key !== null && reading !== null && turn !== null && !reading.paused && turn.reader.kind === 'voice') speak(key);
      }
      channel?.announce(joined && reading !== null ? { documentId, reading: reading.id, session, done: passed } : null);
    };

    const joinReading = (id: string) => {
      const first = joinedId !== id;
      joinedId = id;
      if (first) passed = null;
      deps.onJoin();
    };

    const stop = () => {
      const { leading, mayTakeOver } = get();
      if (leading || mayTakeOver) write(null);
    };

    return {
      team: false,
      connected: false,
      me: null,
      canLead: false,
      reading: null,
      joined: false,
      leading: false,
      present: [],
      turn: null,
      mine: false,
      sent: false,
      hostAway: false,
      mayTakeOver: false,
      speaking: false,
      problem: null,
      ended: false,
      dismissed: false,
      dialogOpen: false,

      start(from, assignments) {
        evaluate();
        const me = myself();
        const reading = record();
        const { connected, leading, mayTakeOver } = get();
        if (channel === null || me === null || !connected || !mayLead(me)) return false;
        if (reading !== null && !leading && !mayTakeOver) return false;
        const options = deps.options();
        const startAt = from === 'start' ? 0 : deps.startIndex(from);
        const step = deps.steps().find((candidate) => candidate.elementIndex >= startAt && stepEnabled(candidate, options));
        if (step === undefined) return false;
        const members = new Map<string, MemberReader>();
        for (const [role, person] of assignments) if (role.trim() !== '') members.set(role, { kind: 'member', id: person.id, name: person.name });
        const id = deps.newId();
        const at = now();
        joinReading(id);
        write({ id, host: { ...me, session }, position: step.elementId, turn: 1, paused: false, assignments: members, startedAt: at, updatedAt: at });
        evaluate();
        return true;
      },
      join() {
        const reading = record();
        if (reading === null || channel === null) return;
        joinReading(reading.id);
        evaluate();
      },
      leave() {
        if (get().leading) {
          stop();
          return;
        }
        joinedId = null;
        passed = null;
        evaluate();
      },
      next() {
        const { joined, leading, mine, sent, reading } = get();
        if (!joined || reading === null) return;
        if (leading) moveOn(reading);
        else if (mine && !sent && !reading.paused) {
          passed = reading.turn;
          evaluate();
        }
      },
      previous() {
        const { leading, reading } = get();
        if (!leading || reading === null) return;
        const step = neighbour(reading, -1);
        if (step !== null) write(moved(reading, step));
      },
      togglePause() {
        const { leading, reading } = get();
        if (leading && reading !== null) write({ ...reading, paused: !reading.paused, updatedAt: now() });
      },
      stop,
      takeOver() {
        const me = myself();
        const { mayTakeOver, reading } = get();
        if (!mayTakeOver || reading === null || me === null) return;
        joinReading(reading.id);
        write({ ...reading, host: { ...me, session }, paused: true, turn: reading.turn + 1, updatedAt: now() });
        evaluate();
      },
      assign(role, reader) {
        const { leading, reading } = get();
        if (!leading || reading === null || role.trim() === '') return;
        const assignments = new Map(reading.assignments);
        if (reader === 'voice') assignments.delete(role);
        else assignments.set(role, { kind: 'member', id: reader.id, name: reader.name });
        write({ ...reading, assignments, updatedAt: now() });
      },
      primary() {
        const { leading, mine } = get();
        if (leading) get().togglePause();
        else if (mine) get().next();
      },
      dismiss: () => set({ dismissed: true, ended: false }),
      setDialogOpen: (open) => set({ dialogOpen: open }),
      attach(next) {
        if (next === channel) return;
        unlisten();
        channel?.announce(null);
        channel = next;
        if (next === null) unlisten = () => undefined;
        else {
          const stopReading = next.onReading(evaluate);
          const stopDevices = next.onDevices(evaluate);
          unlisten = () => {
            stopReading();
            stopDevices();
          };
        }
        evaluate();
      },
      refresh: evaluate,
      dispose() {
        if (disposed) return;
        if (get().leading) write(null);
        disposed = true;
        joinedId = null;
        unlisten();
        clearTimer();
        if (turnKey !== null) silence();
        turnKey = null;
        channel?.announce(null);
        channel = null;
      },
    };
  });
}
