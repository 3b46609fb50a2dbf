/** Who reads which role: a member's roles for the invitation and the choices of the roles dialog. */
import type { MemberReader, PresentPerson } from './records';

/** The cue names assigned to a member in script order, then the other names assigned to them, sorted. */
export function rolesOf(memberId: string, assignments: ReadonlyMap<string, MemberReader>, cueNames: readonly string[]): string[] {
  const theirs = (role: string) => assignments.get(role)?.id === memberId;
  const inScript = cueNames.filter(theirs);
  const known = new Set(cueNames);
  const others = [...assignments.keys()].filter((role) => theirs(role) && !known.has(role)).sort((a, b) => a.localeCompare(b));
  return [...inScript, ...others];
}

export const voiceChoice = '#voice';
const memberPrefix = 'member:';
export type ReaderChoice = { value: string; kind: 'voice' | 'you' | 'present' | 'away'; name: string };

export const memberChoice = (id: string) => `${memberPrefix}${id}`;
export const memberOfChoice = (value: string): string | null => (value.startsWith(memberPrefix) ? value.slice(memberPrefix.length) : null);

/** The options of one role's select: a voice, every present person, and an assigned reader who is not present. */
export function readerChoices(present: readonly PresentPerson[], meId: string | null, assigned: MemberReader | undefined): ReaderChoice[] {
  const choices: ReaderChoice[] = [{ value: voiceChoice, kind: 'voice', name: '' }];
  for (const person of present) choices.push({ value: memberChoice(person.id), kind: person.id === meId ? 'you' : 'present', name: person.name });
  if (assigned !== undefined && !present.some((person) => person.id === assigned.id)) choices.push({ value: memberChoice(assigned.id), kind: 'away', name: assigned.name });
  return choices;
}
