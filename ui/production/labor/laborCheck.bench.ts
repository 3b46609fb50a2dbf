/**
 * The working-time check of a planned production: 40 shooting days, 80 contacts and 300 scenes.
 * Builds the labour plan and runs all rules, beside the board of the same project; it reruns on
 * every keystroke in a time field of the working-time dialog.
 * Run with `npx vitest bench --run production/labor/laborCheck.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import { buildBoard, type BoardScene } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { dateOfDayNumber, dayNumber } from '../dates';
import { emptyPersonFacts, emptyShootingDay, type LaborData, type ShootingDayInfo } from '../schedule/schedule';
import { buildLaborPlan } from './plan';
import { checkLabor } from './rules';

const roles = Array.from({ length: 30 }, (_, i) => `ROLLE ${i + 1}`);
const scenes: BoardScene[] = Array.from({ length: 300 }, (_, i) => ({
  key: `s:doc:${i + 1}`,
  documentId: 'doc',
  sceneId: String(i + 1),
  number: String(i + 1),
  heading: { prefix: 'INNEN', setting: 'interior', location: `MOTIV ${i % 25}`, time: 'TAG', timeCategory: 'day' },
  eighths: 8 + (i % 12),
  cast: [roles[i % 30]!, roles[(i * 7) % 30]!, roles[(i * 11 + 3) % 30]!],
  synopsis: '',
}));
// 7 or 8 scenes a day, then the day's break.
const order = scenes.flatMap((scene, i) => (Math.floor(((i + 1) * 40) / 300) > Math.floor((i * 40) / 300) ? [scene.key, `day:${Math.floor(((i + 1) * 40) / 300)}`] : [scene.key]));
const contact = (i: number): Contact => ({
  id: `c${i}`,
  name: `Person ${i}`,
  department: i < 30 ? 'cast' : (['camera', 'lighting', 'sound', 'art', 'costume', 'makeup'] as const)[i % 6]!,
  job: '',
  phone: '',
  email: '',
  notes: '',
  roles: i < 30 ? [roles[i]!] : [],
});
const contacts = Array.from({ length: 80 }, (_, i) => contact(i));
const dayKeys = order.filter((key) => key.startsWith('day:'));
const start = dayNumber('2026-09-07')!;
const dayInfos: Record<string, ShootingDayInfo> = {};
const labor: LaborData = { ruleset: 'arbzg', state: 'BY', pause: 45, wraps: {}, people: {}, setTimes: {} };
dayKeys.forEach((key, i) => {
  dayInfos[key] = {
    ...emptyShootingDay,
    date: dateOfDayNumber(start + i + 2 * Math.floor(i / 5)),
    generalCall: i % 3 === 0 ? '06:30' : '07:00',
    castCalls: Object.fromEntries(roles.map((role, r) => [role, { pickup: '06:00', makeup: '06:30', set: r % 2 === 0 ? '08:00' : '09:30' }])),
    crewCalls: {},
  };
  labor.wraps[key] = i % 4 === 0 ? '20:30' : '18:45';
});
for (let i = 0; i < 4; i++) labor.people[`c${i}`] = { ...emptyPersonFacts, birthDate: `${2012 + i}-03-0${i + 1}`, permit: true, permitTime: '2 Std.' };
const castNames = roles;
const dates = Object.fromEntries(dayKeys.map((key) => [key, dayInfos[key]!.date]));
const dating = { startDate: '2026-09-07', workDays: [1, 2, 3, 4, 5], dates };
const actors = new Map<string, string>();

const board = buildBoard(order, scenes, castNames, {}, dating);
const plan = buildLaborPlan({ board, dayInfos, personalCalls: {}, contacts, actors, labor, today: '2026-08-01' });
console.log(`labour check: ${board.days.length} days, ${contacts.length} contacts, ${scenes.length} scenes, ${plan.people.length} people, ${checkLabor(plan, labor).length} findings`);

describe('working time of 40 days, 80 contacts, 300 scenes', () => {
  bench('buildBoard', () => {
    buildBoard(order, scenes, castNames, {}, dating);
  });

  bench('buildLaborPlan', () => {
    buildLaborPlan({ board, dayInfos, personalCalls: {}, contacts, actors, labor, today: '2026-08-01' });
  });
  bench('buildLaborPlan and checkLabor', () => {
    checkLabor(buildLaborPlan({ board, dayInfos, personalCalls: {}, contacts, actors, labor, today: '2026-08-01' }), labor);
  });
});
