/** The element of the document route: the workspace around the document view and its save state. */
import { DocumentView } from '../DocumentView';
import { SaveIndicator } from '../SaveIndicator';
import { WorkspaceView } from './WorkspaceView';

export function WorkspaceRoute() {
  return <WorkspaceView DocumentView={DocumentView} saveStatus={<SaveIndicator />} />;
}
