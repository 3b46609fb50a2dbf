/**
 * The facts the CO₂ estimate needs of one project, with its contact list: the stripboard's shooting
 * days with their dates, the places and sites and the contacts, joined again whenever any of them
 * changes. Null until all three are read from the open project document.
 */
import { useMemo } from 'react';
import { useBoard, type BoardScript } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { useContacts } from '../contacts/useContacts';
import { usePlaces } from '../contacts/usePlaces';
import { projectFactsOf, type ProjectFacts } from './greenEstimate';

export type CollectedFacts = { facts: ProjectFacts; contacts: Contact[] };

/** The project's facts; `locale` is the one the board reads the scenes' cast in. */
export function useProjectFacts(projectId: string | null | undefined, scripts: readonly BoardScript[], locale: string): CollectedFacts | null {
  const { board } = useBoard(projectId, scripts, locale);
  const places = usePlaces(projectId).data;
  const contacts = useContacts(projectId).contacts;
  return useMemo(
    () => (board === null || places === null || contacts === null ? null : { facts: projectFactsOf(board, places, contacts), contacts }),
    [board, places, contacts],
  );
}
