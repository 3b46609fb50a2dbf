/**
 * The working-time check of a project for a view: the labour and schedule access, the contacts,
 * the plan once everything it needs is read, and its findings; also the schedule notes, which add
 * the availability conflicts after the working-time notes.
 */
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useRoleProfiles } from '../../material/useRoleProfiles';
import { useDateLocale, useToday } from '../../shell/controls';
import type { Board } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { availabilityConflicts, conflictNote, plannedPeople } from '../schedule/people';
import { useAvailability } from '../availability/useAvailability';
import { useContacts } from '../contacts/useContacts';
import { useLabor, usePersonalCalls, useSchedule, type LaborAccess, type ScheduleAccess } from '../schedule/useSchedule';
import { laborNote } from './notes';
import type { ScheduleWarning } from './warnings';
import { buildLaborPlan, type LaborPlan } from './plan';
import { checkLabor, type LaborFinding } from './rules';

export type LaborCheck = {
  labor: LaborAccess;
  schedule: ScheduleAccess;
  contacts: Contact[] | null;
  actors: ReadonlyMap<string, string>;
  /** Whether the role profiles (and so the actors) are read. */
  profilesRead: boolean;
  plan: LaborPlan | null;
  findings: LaborFinding[] | null;
};

const noActors: ReadonlyMap<string, string> = new Map();

export function useLaborCheck(projectId: string, board: Board | null): LaborCheck {
  const labor = useLabor(projectId);
  const schedule = useSchedule(projectId);
  const { calls } = usePersonalCalls(projectId);
  const { contacts } = useContacts(projectId);
  const { profiles } = useRoleProfiles(projectId);
  const profilesRead = profiles !== null;
  const today = useToday();
  const actors = useMemo(() => (profiles === null ? noActors : new Map([...profiles].map(([role, profile]) => [role, profile.actor]))), [profiles]);
  const plan = useMemo(() => {
    if (board === null || labor.data === null || schedule.data === null || contacts === null) return null;
    return buildLaborPlan({ board, dayInfos: schedule.data.days, personalCalls: calls, contacts, actors, labor: labor.data, today });
  }, [board, labor.data, schedule.data, calls, contacts, actors, today]);
  const findings = useMemo(() => (plan === null || labor.data === null ? null : checkLabor(plan, labor.data)), [plan, labor.data]);
  return { labor, schedule, contacts, actors, profilesRead, plan, findings };
}

/** The working-time notes in their order, then the availability notes once the answers are read. */
export function useScheduleNotes(projectId: string, board: Board | null): ScheduleWarning[] {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const check = useLaborCheck(projectId, board);
  const { data: reading } = useAvailability(projectId);
  const { findings, contacts, actors, profilesRead, labor } = check;
  return useMemo(() => {
    if (findings === null || labor.data === null) return [];
    const texts = { t: (key: string, values?: Record<string, unknown>) => t(key, values), locale };
    const notes = findings.map((finding) => laborNote(finding, { ...texts, labor: labor.data! }));
    if (board === null || contacts === null || reading === null || !profilesRead) return notes;
    return [...notes, ...availabilityConflicts(plannedPeople(board, contacts, actors), reading).map((conflict) => conflictNote(conflict, texts))];
  }, [findings, labor.data, board, contacts, actors, profilesRead, reading, t, locale]);
}
