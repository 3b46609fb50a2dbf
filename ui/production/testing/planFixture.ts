/**
 * Small production projects for the tests of planned people and working time: shooting days
 * written as a list, each with its date, calls, wrap, roles on its strips and a minor's set times.
 */
import { buildBoard, type Board, type BoardScene } from '../schedule/board';
import type { Contact, Department } from '../contacts/contacts';
import { buildLaborPlan, type LaborPlan } from '../labor/plan';
import { checkLabor, type LaborFinding } from '../labor/rules';
import { defaultPause, emptyPersonFacts, emptyShootingDay, type CastCall, type LaborData, type PersonalCalls, type PersonFacts, type ShootingDayInfo } from '../schedule/schedule';

export type DaySpec = {
  date?: string;
  call?: string;
  crewCall?: string;
  wrap?: string;
  /** Roles on the day's strips. */
  cast?: string[];
  castCalls?: Record<string, Partial<CastCall>>;
  /** Own set times by contact id. */
  setTimes?: Record<string, { from?: string; to?: string }>;
};

export type PlanOptions = {
  contacts?: Contact[];
  castNames?: string[];
  actors?: Record<string, string>;
  labor?: Partial<Omit<LaborData, 'people'>> & { people?: Record<string, Partial<PersonFacts>> };
  personalCalls?: PersonalCalls;
  today?: string;
};

export const contact = (id: string, name: string, department: Department, roles: string[] = []): Contact => ({
  id,
  name,
  department,
  job: '',
  phone: '',
  email: '',
  notes: '',
  roles,
});

const scene = (n: number, cast: string[]): BoardScene => ({
  key: `s:doc:${n}`,
  documentId: 'doc',
  sceneId: String(n),
  number: String(n),
  heading: { prefix: 'INNEN', setting: 'interior', location: 'KÜCHE', time: 'TAG', timeCategory: 'day' },
  eighths: 8,
  cast,
  synopsis: '',
});

/** One strip per day holding the day's roles, then the day's break `day:N`. */
export function boardOf(days: readonly DaySpec[], castNames?: readonly string[]): Board {
  const scenes = days.map((day, i) => scene(i + 1, day.cast ?? []));
  const names = castNames ?? [...new Set(days.flatMap((day) => day.cast ?? []))];
  const order = days.flatMap((_day, i) => [`s:doc:${i + 1}`, `day:${i + 1}`]);
  const dates = Object.fromEntries(days.flatMap((day, i) => (day.date === undefined ? [] : [[`day:${i + 1}`, day.date]])));
  return buildBoard(order, scenes, names, {}, { startDate: null, workDays: [0, 1, 2, 3, 4, 5, 6], dates });
}

export function laborOf(days: readonly DaySpec[], options: PlanOptions = {}): LaborData {
  const { people = {}, ...settings } = options.labor ?? {};
  const wraps: Record<string, string> = {};
  const setTimes: LaborData['setTimes'] = {};
  days.forEach((day, i) => {
    if (day.wrap !== undefined) wraps[`day:${i + 1}`] = day.wrap;
    for (const [id, times] of Object.entries(day.setTimes ?? {})) (setTimes[`day:${i + 1}`] ??= {})[id] = { from: times.from ?? '', to: times.to ?? '' };
  });
  return {
    ruleset: 'arbzg',
    state: null,
    pause: defaultPause,
    wraps,
    setTimes,
    ...settings,
    people: Object.fromEntries(Object.entries(people).map(([id, facts]) => [id, { ...emptyPersonFacts, ...facts }])),
  };
}

export function planOf(days: readonly DaySpec[], options: PlanOptions = {}): { plan: LaborPlan; labor: LaborData; board: Board; findings: LaborFinding[] } {
  const board = boardOf(days, options.castNames);
  const labor = laborOf(days, options);
  const dayInfos: Record<string, ShootingDayInfo> = {};
  days.forEach((day, i) => {
    const castCalls = Object.fromEntries(Object.entries(day.castCalls ?? {}).map(([role, call]) => [role, { pickup: '', makeup: '', set: '', ...call }]));
    dayInfos[`day:${i + 1}`] = { ...emptyShootingDay, generalCall: day.call ?? '', crewCall: day.crewCall ?? '', castCalls, crewCalls: {} };
  });
  const plan = buildLaborPlan({
    board,
    dayInfos,
    personalCalls: options.personalCalls ?? {},
    contacts: options.contacts ?? [contact('c1', 'Kim', 'camera')],
    actors: new Map(Object.entries(options.actors ?? {})),
    labor,
    today: options.today ?? '2026-06-01',
  });
  return { plan, labor, board, findings: checkLabor(plan, labor) };
}

/** A finding as "rule@day:person", for comparing lists. */
export const findingKey = (finding: LaborFinding): string => `${finding.rule.id}@${finding.breakId}:${finding.person?.key ?? ''}`;
