/**
 * The writing aids hooked into each editor the document view makes: the words log and the
 * running sprint fed by the editor's counters, the writing record with its plugin and proof feed,
 * and the aids of `writingHookup.ts`. The composition root puts it in the editor's place.
 */
import type { ScriptHookup, ScriptHookupContext } from '../../editor/scriptSlots';
import { WordsLogBatcher } from '../goals/wordsLogBatcher';
import { startWritingProofFeed } from '../proof/proofFeed';
import { addToSprint, sprintFinished, type Sprint } from '../sprints/sprints';
import { WritingRecordSink } from '../writingRecord';
import { attachWritingAids } from './writingHookup';
import { writingRecordPlugin } from './writingRecordPlugin';

export function scriptHookup(context: ScriptHookupContext): ScriptHookup {
  const { projectId, documentId, settings, workspace, account, server, storage } = context;
  const words = new WordsLogBatcher(settings, `${projectId}/${documentId}`);
  words.flush();
  const writingRecord = new WritingRecordSink();
  const flushWords = () => {
    if (document.visibilityState === 'hidden') words.flush();
  };
  const leavePage = () => words.flush();
  document.addEventListener('visibilitychange', flushWords);
  window.addEventListener('pagehide', leavePage);
  const runningSprint = () => {
    const sprint = workspace.getState().sprint as Sprint | null;
    return sprint !== null && !sprintFinished(sprint, Date.now()) ? sprint : null;
  };
  return {
    counters: {
      words: (delta) => words.add(delta),
      sprintRunning: () => runningSprint() !== null,
      sprint: (added, eighths) => {
        const sprint = runningSprint();
        if (sprint !== null) workspace.getState().setSprint(addToSprint(sprint, added, eighths));
      },
    },
    recordPlugin: writingRecordPlugin(writingRecord),
    changed: () => words.typed(),
    attach(editor, session) {
      const detachWriting = attachWritingAids({ editor, session, projectId, documentId, language: context.language, index: context.index, settings, workspace, storage, account });
      const stopProofFeed = startWritingProofFeed({ projectId, documentId, sink: writingRecord, settings, workspace, account, server, storage });
      return () => {
        stopProofFeed();
        detachWriting();
      };
    },
    dispose() {
      document.removeEventListener('visibilitychange', flushWords);
      window.removeEventListener('pagehide', leavePage);
      words.dispose();
    },
  };
}
