/**
 * Calendar days of production planning: texts YYYY-MM-DD naming real Gregorian days, computed as
 * UTC days so that no time zone or summer-time change moves a stored date. Also the readers of
 * typed times of day and durations, ages, and the public holidays of the German states.
 */

const dayMs = 86_400_000;
const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/u;
const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** The UTC midnight of a valid date, as a Date; none for anything else (2025-02-29 included). */
export function parseIsoDate(text: string): Date | null {
  const match = datePattern.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? date : null;
}

export const isValidDate = (text: unknown): text is string => typeof text === 'string' && parseIsoDate(text) !== null;

/** A UTC day written back as YYYY-MM-DD. */
export const isoDate = (date: Date): string => `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;

/** Whole days since 1970-01-01; none for a text that is no valid date. */
export function dayNumber(text: string): number | null {
  const date = parseIsoDate(text);
  return date === null ? null : Math.round(date.getTime() / dayMs);
}

export const dateOfDayNumber = (day: number): string => isoDate(new Date(day * dayMs));

/** 0 = Sunday … 6 = Saturday. */
export const weekdayOf = (day: number): number => (((day + 4) % 7) + 7) % 7;

export const mondayOf = (day: number): number => day - ((weekdayOf(day) + 6) % 7);

/** The date n days after (or before) a date; a text that is no date comes back unchanged. */
export function addDays(text: string, n: number): string {
  const day = dayNumber(text);
  return day === null ? text : dateOfDayNumber(day + n);
}

/** Whole years of age on `date`; none when either is no date or the birth comes later. */
export function ageOn(birth: string, date: string): number | null {
  if (!isValidDate(birth) || !isValidDate(date) || birth > date) return null;
  const years = Number(date.slice(0, 4)) - Number(birth.slice(0, 4));
  return date.slice(5) < birth.slice(5) ? years - 1 : years;
}

const clockPattern = /^(?:(?:ca\.?|~)\s*)?(\d{1,2})(?:\s*[:.]\s*(\d{2}))?\s*(uhr|h|am|pm|a\.m\.|p\.m\.)?$/u;

/** Minutes after midnight (0 to 1439) of a typed time of day such as "7", "07:30", "ca. 7h", "7:30 pm". */
export function parseClockTime(text: string): number | null {
  const typed = text.trim().toLowerCase();
  if (typed === '') return null;
  let hours: number;
  let minutes: number;
  let suffix = '';
  const compact = /^(\d{1,2})(\d{2})$/u.exec(typed);
  if (compact) {
    hours = Number(compact[1]);
    minutes = Number(compact[2]);
  } else {
    const match = clockPattern.exec(typed);
    if (!match) return null;
    hours = Number(match[1]);
    minutes = match[2] === undefined ? 0 : Number(match[2]);
    suffix = match[3] ?? '';
  }
  if (minutes > 59) return null;
  if (suffix.startsWith('a') || suffix.startsWith('p')) {
    if (hours < 1 || hours > 12) return null;
    if (suffix.startsWith('p') && hours < 12) hours += 12;
    if (suffix.startsWith('a') && hours === 12) hours = 0;
  }
  if (hours === 24 && minutes === 0) return 0;
  if (hours > 23) return null;
  return hours * 60 + minutes;
}

/** "HH:MM" of minutes after midnight, past midnight wrapped back into the day. */
export const clockText = (minutes: number): string => {
  const inDay = ((minutes % 1440) + 1440) % 1440;
  return `${pad(Math.floor(inDay / 60))}:${pad(inDay % 60)}`;
};

/** A typed time of day as "07:30" when it reads as one ("0730", "7.30 Uhr"), else as typed, trimmed. */
export function clockTimeText(text: string): string {
  const minutes = parseClockTime(text);
  return minutes === null ? text.trim() : clockText(minutes);
}

const maxDuration = 1440;
const hourUnits = '(?:h|std\\.?|stunden?|hours?)';
const clockDuration = new RegExp(`^(\\d{1,2})\\s*[:.]\\s*(\\d{2})\\s*${hourUnits}?$`, 'iu');
const numberDuration = /^(\d+(?:[.,]\d+)?)\s*(min\.?|minuten|minutes?|mins|h|std\.?|stunden?|hours?|hrs?)?$/iu;

/** Minutes (0 to 1440) of a typed duration such as "2", "90", "1,5 Std.", "1:30" or "45 min". */
export function parseDuration(text: string): number | null {
  const typed = text.trim();
  if (typed === '') return null;
  const clock = clockDuration.exec(typed);
  if (clock) {
    const minutes = Number(clock[2]);
    return minutes > 59 ? null : Math.min(maxDuration, Number(clock[1]) * 60 + minutes);
  }
  const match = numberDuration.exec(typed);
  if (!match) return null;
  const value = Number(match[1]!.replace(',', '.'));
  const unit = (match[2] ?? '').toLowerCase();
  const minutes = unit.startsWith('m') || (unit === '' && value > 24) ? value : value * 60;
  return Math.min(maxDuration, Math.round(minutes));
}

export const germanStates = ['BW', 'BY', 'BE', 'BB', 'HB', 'HH', 'HE', 'MV', 'NI', 'NW', 'RP', 'SL', 'SN', 'ST', 'SH', 'TH'] as const;
export type GermanState = (typeof germanStates)[number];
export const isGermanState = (value: unknown): value is GermanState => typeof value === 'string' && (germanStates as readonly string[]).includes(value);

export type HolidayId =
  | 'newYear'
  | 'epiphany'
  | 'womensDay'
  | 'goodFriday'
  | 'easterSunday'
  | 'easterMonday'
  | 'labourDay'
  | 'ascension'
  | 'whitSunday'
  | 'whitMonday'
  | 'corpusChristi'
  | 'peaceFestival'
  | 'assumption'
  | 'childrensDay'
  | 'unityDay'
  | 'reformationDay'
  | 'allSaints'
  | 'repentanceDay'
  | 'christmasDay'
  | 'boxingDay';

export type Holiday = { id: HolidayId; date: string; regional: boolean };

/** Easter Sunday of a year by the anonymous Gregorian algorithm. */
export function easterSunday(year: number): string {
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const month = Math.floor((h + l - 7 * m + 114) / 31);
  const day = ((h + l - 7 * m + 114) % 31) + 1;
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** Where a holiday applies: every state, or states from a year on. */
type Reach = 'all' | readonly (readonly [readonly GermanState[], number])[];
type HolidayRow = { id: HolidayId; date: (year: number, easter: number) => number; states: Reach; regional?: Reach };

const fixed = (month: number, day: number) => (year: number) => dayNumber(`${pad(year, 4)}-${pad(month)}-${pad(day)}`)!;
const fromEaster = (offset: number) => (_year: number, easter: number) => easter + offset;
const always = 1990;

/** The Wednesday on or before 22 November. */
const repentanceDay = (year: number) => {
  const limit = fixed(11, 22)(year);
  return limit - ((weekdayOf(limit) - 3 + 7) % 7);
};

const holidayRows: readonly HolidayRow[] = [
  { id: 'newYear', date: fixed(1, 1), states: 'all' },
  { id: 'epiphany', date: fixed(1, 6), states: [[['BW', 'BY', 'ST'], always]] },
  { id: 'womensDay', date: fixed(3, 8), states: [[['BE'], 2019], [['MV'], 2023]] },
  { id: 'goodFriday', date: fromEaster(-2), states: 'all' },
  { id: 'easterSunday', date: fromEaster(0), states: [[['BB', 'HE'], always]] },
  { id: 'easterMonday', date: fromEaster(1), states: 'all' },
  { id: 'labourDay', date: fixed(5, 1), states: 'all' },
  { id: 'ascension', date: fromEaster(39), states: 'all' },
  { id: 'whitSunday', date: fromEaster(49), states: [[['BB', 'HE'], always]] },
  { id: 'whitMonday', date: fromEaster(50), states: 'all' },
  { id: 'corpusChristi', date: fromEaster(60), states: [[['BW', 'BY', 'HE', 'NW', 'RP', 'SL'], always]], regional: [[['SN', 'TH'], always]] },
  { id: 'peaceFestival', date: fixed(8, 8), states: [], regional: [[['BY'], always]] },
  { id: 'assumption', date: fixed(8, 15), states: [[['SL'], always]], regional: [[['BY'], always]] },
  { id: 'childrensDay', date: fixed(9, 20), states: [[['TH'], 2019]] },
  { id: 'unityDay', date: fixed(10, 3), states: 'all' },
  {
    id: 'reformationDay',
    date: fixed(10, 31),
    states: [
      [['BB', 'MV', 'SN', 'ST', 'TH'], always],
      [['HB', 'HH', 'NI', 'SH'], 2018],
    ],
  },
  { id: 'allSaints', date: fixed(11, 1), states: [[['BW', 'BY', 'NW', 'RP', 'SL'], always]] },
  { id: 'repentanceDay', date: repentanceDay, states: [[['SN'], always]] },
  { id: 'christmasDay', date: fixed(12, 25), states: 'all' },
  { id: 'boxingDay', date: fixed(12, 26), states: 'all' },
];

function reaches(reach: Reach | undefined, state: GermanState | null, year: number): boolean {
  if (reach === undefined) return false;
  if (reach === 'all') return true;
  return state !== null && reach.some(([states, from]) => year >= from && states.includes(state));
}

/** The public holidays of a year in a state (none or an unknown code: the nationwide ones), by date. */
export function holidaysOf(year: number, state: string | null): Holiday[] {
  const chosen = isGermanState(state) ? state : null;
  const easter = dayNumber(easterSunday(year))!;
  const holidays: { id: HolidayId; day: number; regional: boolean }[] = [];
  for (const row of holidayRows) {
    const full = reaches(row.states, chosen, year);
    if (full || reaches(row.regional, chosen, year)) holidays.push({ id: row.id, day: row.date(year, easter), regional: !full });
  }
  // A stable sort keeps the table's order for holidays on the same date.
  holidays.sort((a, b) => a.day - b.day);
  return holidays.map(({ id, day, regional }) => ({ id, date: dateOfDayNumber(day), regional }));
}

/** The first holiday on a date, or none (also for a text that is no date). */
export function holidayOn(date: string, state: string | null): Holiday | null {
  if (!isValidDate(date)) return null;
  return holidaysOf(Number(date.slice(0, 4)), state).find((holiday) => holiday.date === date) ?? null;
}

export type DateLabelStyle = 'short' | 'long';

const labelOptions: Record<DateLabelStyle, Intl.DateTimeFormatOptions> = {
  short: { weekday: 'short', day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' },
  long: { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' },
};

// A date format costs far more to make than to use: one per locale and style serves every label.
const labellers = new Map<string, (text: string) => string>();

/** Formats valid dates in a locale as UTC days, whatever the device's zone; anything else gives "". */
export function dateLabeller(locale: string, style: DateLabelStyle): (text: string) => string {
  const key = `${locale}|${style}`;
  let labeller = labellers.get(key);
  if (labeller === undefined) {
    const format = new Intl.DateTimeFormat(locale, labelOptions[style]);
    labeller = (text) => {
      const date = parseIsoDate(text);
      return date === null ? '' : format.format(date);
    };
    labellers.set(key, labeller);
  }
  return labeller;
}
