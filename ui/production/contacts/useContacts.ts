/**
 * The contacts of one project for a view: the sorted list while the project document is open
 * (null until then) and the writes, each one transaction. While the document is not open the
 * writes do nothing and `add` answers nothing.
 */
import { useMemo } from 'react';
import { useProjectDoc } from '../../documents/projectDoc';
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
  return useMemo(() => {
    const open = (change: (target: NonNullable<typeof doc>) => void) => {
      if (doc) change(doc);
    };
    return {
      contacts: data,
      error,
      add: (name, department) => (doc ? addContact(doc, name, department) : null),
      setField: (id, field, value) => open((target) => setContactField(target, id, field, value)),
      setDepartment: (id, department) => open((target) => setContactDepartment(target, id, department)),
      setRoles: (id, roles) => open((target) => setContactRoles(target, id, roles)),
      remove: (id) => open((target) => removeContact(target, id)),
    };
  }, [data, doc, error]);
}
