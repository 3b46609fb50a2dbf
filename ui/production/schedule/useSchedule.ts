/**
 * The schedule, working-time and personal-call data of one project for a view: the record as read
 * now (null while the project document is not open) and the writes, which do nothing until it is.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import {
  editSchedule,
  observeLabor,
  observePersonalCalls,
  observeSchedule,
  readLabor,
  readPersonalCalls,
  readSchedule,
  setBanner,
  setCastCall,
  setCrewCall,
  setDayField,
  setLaborSettings,
  setPersonalCall,
  setPerson,
  setScheduleSettings,
  setSetTime,
  setWrap,
  type CastCallField,
  type LaborData,
  type LaborSettingsPatch,
  type PersonalCallField,
  type PersonalCalls,
  type PersonField,
  type ScheduleData,
  type ScheduleEdit,
  type ScheduleSettingsPatch,
  type ShootingDayField,
} from './schedule';

const through = (doc: Y.Doc | null) => (change: (target: Y.Doc) => void) => {
  if (doc) change(doc);
};

export type ScheduleAccess = {
  data: ScheduleData | null;
  error: string | null;
  /** The open document, for views that ask about stored data before an edit. */
  doc: Y.Doc | null;
  edit: (currentKeys: readonly string[], edit: ScheduleEdit) => void;
  setBanner: (key: string, text: string) => void;
  setDayField: (dayKey: string, field: ShootingDayField, text: string) => void;
  setCastCall: (dayKey: string, role: string, field: CastCallField, text: string) => void;
  setCrewCall: (dayKey: string, contactId: string, text: string) => void;
  setSettings: (patch: ScheduleSettingsPatch) => void;
};

export function useSchedule(projectId: string | null | undefined): ScheduleAccess {
  const { data, doc, error } = useProjectDoc(projectId, readSchedule, observeSchedule);
  return useMemo(() => {
    const open = through(doc);
    return {
      data,
      error,
      doc,
      edit: (keys, change) => open((target) => editSchedule(target, keys, change)),
      setBanner: (key, text) => open((target) => setBanner(target, key, text)),
      setDayField: (dayKey, field, text) => open((target) => setDayField(target, dayKey, field, text)),
      setCastCall: (dayKey, role, field, text) => open((target) => setCastCall(target, dayKey, role, field, text)),
      setCrewCall: (dayKey, contactId, text) => open((target) => setCrewCall(target, dayKey, contactId, text)),
      setSettings: (patch) => open((target) => setScheduleSettings(target, patch)),
    };
  }, [data, doc, error]);
}

export type LaborAccess = {
  data: LaborData | null;
  setSettings: (patch: LaborSettingsPatch) => void;
  setWrap: (dayKey: string, text: string) => void;
  setPerson: (contactId: string, field: PersonField, value: string | boolean) => void;
  setSetTime: (dayKey: string, contactId: string, edge: 'from' | 'to', text: string) => void;
};

export function useLabor(projectId: string | null | undefined): LaborAccess {
  const { data, doc } = useProjectDoc(projectId, readLabor, observeLabor);
  return useMemo(() => {
    const open = through(doc);
    return {
      data,
      setSettings: (patch) => open((target) => setLaborSettings(target, patch)),
      setWrap: (dayKey, text) => open((target) => setWrap(target, dayKey, text)),
      setPerson: (contactId, field, value) => open((target) => setPerson(target, contactId, field, value)),
      setSetTime: (dayKey, contactId, edge, text) => open((target) => setSetTime(target, dayKey, contactId, edge, text)),
    };
  }, [data, doc]);
}

export type PersonalCallAccess = {
  calls: PersonalCalls | null;
  set: (dayKey: string, contactId: string, field: PersonalCallField, text: string) => void;
};

export function usePersonalCalls(projectId: string | null | undefined): PersonalCallAccess {
  const { data, doc } = useProjectDoc(projectId, readPersonalCalls, observePersonalCalls);
  return useMemo(() => {
    const open = through(doc);
    return { calls: data, set: (dayKey, contactId, field, text) => open((target) => setPersonalCall(target, dayKey, contactId, field, text)) };
  }, [data, doc]);
}
