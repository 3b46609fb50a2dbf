/** The production views as tabs of the folder: the breakdown elements, the contacts and the places. */
import { useMemo } from 'react';
import { useNamedScripts } from '../library/projectScripts';
import { CatalogView } from '../production/CatalogView';
import { ContactsView } from '../production/ContactsView';
import { PlacesView } from '../production/PlacesView';
import type { FolderTabViewProps } from './folderTabs';

function useScenesOfScripts(structure: FolderTabViewProps['structure']) {
  const { scripts } = useNamedScripts(structure);
  return useMemo(() => scripts.map((script) => ({ documentId: script.documentId, mark: script.mark, scenes: script.index.scenes })), [scripts]);
}

export function ElementsTab({ structure, onOpenScene }: FolderTabViewProps) {
  return <CatalogView projectId={structure.id} scripts={useScenesOfScripts(structure)} onOpenScene={onOpenScene} />;
}

export function PlacesTab({ structure, onOpenScene }: FolderTabViewProps) {
  return <PlacesView projectId={structure.id} scripts={useScenesOfScripts(structure)} onOpenScene={onOpenScene} />;
}

export function ContactsTab({ structure }: FolderTabViewProps) {
  const { scripts } = useNamedScripts(structure);
  // The suggestions for a cast contact's roles: every character of the project's screenplays.
  const roles = useMemo(() => [...new Set(scripts.flatMap((script) => script.index.characters.map((character) => character.name)))].sort(), [scripts]);
  return <ContactsView projectId={structure.id} roles={roles} />;
}
