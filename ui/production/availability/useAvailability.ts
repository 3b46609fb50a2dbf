/**
 * The availability answers of one project for a view: the reading while the project document is
 * open (null until then) and the writers, each one transaction. While the document is not open
 * the writers do nothing and the take-over answers no change.
 */
import { useMemo } from 'react';
import { useProjectDoc } from '../../documents/projectDoc';
import {
  observeAvailability,
  readAvailability,
  setAvailabilityDay,
  setAvailabilityNote,
  takeOverAvailability,
  type AnswerSet,
  type AvailabilityAnswer,
  type AvailabilityChange,
  type AvailabilityReading,
} from './availability';

export type Availability = {
  data: AvailabilityReading | null;
  error: string | null;
  setDay: (contactId: string, day: string, answer: AvailabilityAnswer | null) => void;
  setNote: (contactId: string, text: string) => void;
  takeOver: (sets: readonly AnswerSet[], contactIds: ReadonlySet<string>) => AvailabilityChange[];
};

export function useAvailability(projectId: string | null | undefined): Availability {
  const { data, doc, error } = useProjectDoc(projectId, readAvailability, observeAvailability);
  return useMemo(
    () => ({
      data,
      error,
      setDay: (contactId, day, answer) => {
        if (doc) setAvailabilityDay(doc, contactId, day, answer);
      },
      setNote: (contactId, text) => {
        if (doc) setAvailabilityNote(doc, contactId, text);
      },
      takeOver: (sets, contactIds) => (doc ? takeOverAvailability(doc, sets, contactIds) : []),
    }),
    [data, doc, error],
  );
}
