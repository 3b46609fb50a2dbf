/**
 * The contacts of one project for a view: the sorted list while the project document is open
 * (null until then) and the writes, each one transaction. While the document is not open the
 * writes do nothing and `add` answers nothing.
 */
import { useMemo } from 'react';
import { useProjectDoc } from '../editor/persistence/projectDoc';
import {
  addContact,
  observeContacts,
  readContacts,
  removeContact,
  setContactDepartment,
  setContactField,
  setContactRoles,
  type Contact,
  type ContactField,
  type Department,
} from './contacts';

export type Contacts = {
  contacts: Contact[] | null;
  error: string | null;
  /** The new id; null while the document is not open or at 2000 contacts. */
  add: (name: string, department: Department) => string | null;
  setField: (id: string, field: ContactField, value: string) => void;
  setDepartment: (id: string, department: Department) => void;
  setRoles: (id: string, roles: readonly string[]) => void;
  remove: (id: string) => void;
};

export function useContacts(projectId: string | null | undefined): Contacts {
  const { data, doc, error } = useProjectDoc(projectId, readContacts, observeContacts);
  return useMemo(
    () => ({
      contacts: data,
      error,
      add: (name, department) => (doc ? addContact(doc, name, department) : null),
      setField: (id, field, value) => doc && setContactField(doc, id, field, value),
      setDepartment: (id, department) => doc && setContactDepartment(doc, id, department),
      setRoles: (id, roles) => doc && setContactRoles(doc, id, roles),
      remove: (id) => doc && removeContact(doc, id),
    }),
    [data, doc, error],
  );
}
