/**
 * STUB of the project access rights (owner: cloud projects and transfer). Without a cloud role a
 * project may be edited and commented, which is all this stand-in knows.
 */
export type ProjectAccess = { role: string | null; canEdit: boolean; canComment: boolean };

const localAccess: ProjectAccess = { role: null, canEdit: true, canComment: true };

export function useProjectAccess(): ProjectAccess {
  return localAccess;
}
