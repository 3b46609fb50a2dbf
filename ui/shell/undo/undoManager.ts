/**
 * One Yjs undo manager per document and view origin. Each transaction of the view is its own
 * step (capture time-out 0), and only transactions carrying the view's origin are recorded, so
 * changes from the service, other users or loading are never undone. The cache holds documents
 * weakly; the first call for a document and origin fixes the scope.
 */
import * as Y from 'yjs';

export type UndoScope = ConstructorParameters<typeof Y.UndoManager>[0];

const managers = new WeakMap<Y.Doc, Map<unknown, Y.UndoManager>>();

export function undoManagerFor(doc: Y.Doc, origin: unknown, scope: UndoScope): Y.UndoManager {
  let byOrigin = managers.get(doc);
  if (!byOrigin) {
    byOrigin = new Map();
    managers.set(doc, byOrigin);
  }
  let manager = byOrigin.get(origin);
  if (!manager) {
    manager = new Y.UndoManager(scope, { captureTimeout: 0, trackedOrigins: new Set([origin]) });
    byOrigin.set(origin, manager);
    doc.once('destroy', () => byOrigin?.delete(origin));
  }
  return manager;
}
