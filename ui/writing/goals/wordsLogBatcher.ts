/**
 * Collects the net word changes of one open script and writes them into the setting `goals.log`
 * in batches: after a second without typing, and at least every five seconds while typing.
 * Most keys change no word count, so the editor reports every edit (`typed`): a word written in
 * more than a second is still typing, not a pause to write in. Changes of the same local hour
 * are merged before they are written.
 */
import type { SettingsStore } from '../../shell/settingsStore';
import { BatchTimers } from '../batchTimers';
import { localHour } from '../dates';
import { localDay } from '../../shell/localDays';
import { addLoggedWords, fitWritingLog, pruneWritingLog } from './writingLogOps';

export type BatcherOptions = { now?: () => number; idleMs?: number; maxWaitMs?: number };

type Pending = { instant: number; words: number };

export class WordsLogBatcher {
  private readonly now: () => number;
  private readonly timers: BatchTimers;
  private pending: Pending[] = [];
  private disposed = false;

  constructor(
    private readonly settings: SettingsStore,
    private readonly key: string,
    options: BatcherOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.timers = new BatchTimers(() => this.flush(), options.idleMs ?? 1000, options.maxWaitMs ?? 5000);
  }

  add(words: number): void {
    if (this.disposed || words === 0 || !this.settings.getState().settings['goals.tracking']) return;
    const instant = this.now();
    const last = this.pending[this.pending.length - 1];
    if (last !== undefined && localDay(last.instant) === localDay(instant) && localHour(last.instant) === localHour(instant)) last.words += words;
    else this.pending.push({ instant, words });
    this.timers.changed();
  }

  /** An edit, whether or not it changed a count: a pending batch waits for the next quiet second. */
  typed(): void {
    if (this.pending.length > 0) this.timers.changed();
  }

  flush(): void {
    this.timers.stop();
    const { settings, set } = this.settings.getState();
    const stored = settings['goals.log'];
    let log = stored;
    for (const record of this.pending) log = addLoggedWords(log, this.key, record.instant, record.words);
    this.pending = [];
    const today = localDay(this.now());
    log = fitWritingLog(pruneWritingLog(log, today), today);
    if (log !== stored) set('goals.log', log);
  }

  dispose(): void {
    this.flush();
    this.disposed = true;
  }
}
