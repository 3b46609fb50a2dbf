/** The project's material views as tabs of the folder, each over the project the folder shows. */
import { CharactersView } from '../material/CharactersView';
import { MoodboardsView } from '../material/MoodboardsView';
import { SketchesView } from '../material/SketchesView';
import { TextsView } from '../material/TextsView';
import { useMaterialProject } from '../material/useMaterialProject';
import { useSearchParams } from 'react-router';
import { characterParam, type FolderTabViewProps } from '../documents/folderTabTypes';

export function TextsTab({ structure }: FolderTabViewProps) {
  return <TextsView projectId={structure.id} project={useMaterialProject(structure.id)} />;
}

export function CharactersTab({ structure }: FolderTabViewProps) {
  const [search] = useSearchParams();
  return <CharactersView projectId={structure.id} project={useMaterialProject(structure.id)} initialRole={search.get(characterParam)} />;
}

export function SketchesTab({ structure }: FolderTabViewProps) {
  return <SketchesView projectId={structure.id} project={useMaterialProject(structure.id)} />;
}

export function MoodboardsTab({ structure }: FolderTabViewProps) {
  return <MoodboardsView projectId={structure.id} project={useMaterialProject(structure.id)} />;
}
