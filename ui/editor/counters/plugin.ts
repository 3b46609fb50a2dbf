/**
 * The editor's writing counters: every counting change's words go to the writing log's batcher;
 * while a sprint runs, its words (with caches of their own) and the change of the script's length
 * in eighths go to the sprint.
 */
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { countsForWriting, lengthInEighths, wordChange, WordCache } from './counting';

export interface WritingCounterSinks {
  words(delta: number): void;
  sprintRunning(): boolean;
  sprint(words: number, eighths: number): void;
}

export const writingCountersKey = new PluginKey('writingCounters');

export function writingCountersPlugin(sinks: WritingCounterSinks): Plugin {
  const log = new WordCache();
  let sprintCache: WordCache | null = null;
  let eighths: number | null = null;
  return new Plugin({
    key: writingCountersKey,
    appendTransaction(transactions, _old, state) {
      for (const tr of transactions) {
        const words = wordChange(tr, log);
        if (words !== 0) sinks.words(words);
      }
      const length = lengthInEighths(state);
      const before = eighths ?? length;
      eighths = length;
      if (!sinks.sprintRunning()) {
        sprintCache = null;
        return null;
      }
      sprintCache ??= new WordCache();
      let sprintWords = 0;
      let counted = false;
      for (const tr of transactions) {
        sprintWords += wordChange(tr, sprintCache);
        counted ||= countsForWriting(tr);
      }
      const grown = counted ? length - before : 0;
      if (sprintWords !== 0 || grown !== 0) sinks.sprint(sprintWords, grown);
      return null;
    },
  });
}
