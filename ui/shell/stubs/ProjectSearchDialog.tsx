/** STUB of the project search (owner: documents and the screenplay editor): an empty marker. */
import type { ProjectStructure } from '../records';

export default function ProjectSearchDialog({ initialQuery }: { manifest: ProjectStructure; initialQuery: string }) {
  return <div data-stub="project-search" data-query={initialQuery} hidden />;
}
