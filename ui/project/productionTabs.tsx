/** The production views as tabs of the folder: the breakdown elements, the contacts, the places and the tasks. */
import { useMemo } from 'react';
import { useNamedScripts } from '../documents/projectScripts';
import { CatalogView } from '../production/breakdown/CatalogView';
import { ContactsView } from '../production/contacts/ContactsView';
import { PlacesView } from '../production/contacts/PlacesView';
import { TasksView } from '../production/tasks/TasksView';
import { draftAnchorOf } from '../documents/drafts';
import type { FolderTabViewProps } from '../documents/folderTabTypes';

/** Every character of the project's screenplays, sorted. */
const characterNamesOf = (scripts: ReturnType<typeof useNamedScripts>['scripts']) =>
  [...new Set(scripts.flatMap((script) => script.index.characters.map((character) => character.name)))].sort();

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
  const roles = useMemo(() => characterNamesOf(scripts), [scripts]);
  return <ContactsView projectId={structure.id} roles={roles} />;
}

export function TasksTab({ structure, onOpenScene, onShowTab, onShowCharacter }: FolderTabViewProps) {
  const { scripts } = useNamedScripts(structure);
  // A scene of a draft is linked through the anchor all drafts of its screenplay share.
  const boardScripts = useMemo(() => scripts.map((script) => ({ ...script, documentPart: draftAnchorOf(structure, script.documentId) })), [scripts, structure]);
  const characters = useMemo(() => characterNamesOf(scripts), [scripts]);
  return (
    <TasksView
      projectId={structure.id}
      scripts={boardScripts}
      characters={characters}
      onOpenScene={onOpenScene}
      onShowSchedule={() => onShowTab('schedule')}
      onShowCharacter={onShowCharacter}
    />
  );
}
