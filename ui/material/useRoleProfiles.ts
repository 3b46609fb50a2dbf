/**
 * The role profiles of one project for a view: the profiles while the project document is open
 * (null while it loads) and the writes, each one transaction. The document is held while the
 * calling component is mounted and released when it unmounts.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../documents/projectDoc';
import {
  addRoleProfile,
  observeRoleProfiles,
  readRoleProfiles,
  removeRoleProfile,
  setRoleField,
  setRolePhotos,
  setRoleRelations,
  type RoleProfile,
  type RoleRelation,
  type RoleTextField,
} from './roles';

export type RoleProfiles = {
  profiles: Map<string, RoleProfile> | null;
  error: string | null;
  doc: Y.Doc | null;
  setField: (name: string, field: RoleTextField, text: string) => void;
  setPhotos: (name: string, ids: readonly string[]) => void;
  setRelations: (name: string, relations: readonly RoleRelation[]) => void;
  add: (name: string) => void;
  remove: (name: string) => void;
};

export function useRoleProfiles(projectId: string | null | undefined): RoleProfiles {
  const { data, doc, error } = useProjectDoc(projectId, readRoleProfiles, observeRoleProfiles);
  return useMemo(() => {
    const write = (change: (doc: Y.Doc) => void) => {
      if (doc) change(doc);
    };
    return {
      profiles: data,
      error,
      doc,
      setField: (name, field, text) => write((target) => setRoleField(target, name, field, text)),
      setPhotos: (name, ids) => write((target) => setRolePhotos(target, name, ids)),
      setRelations: (name, relations) => write((target) => setRoleRelations(target, name, relations)),
      add: (name) => write((target) => addRoleProfile(target, name)),
      remove: (name) => write((target) => removeRoleProfile(target, name)),
    };
  }, [data, doc, error]);
}
