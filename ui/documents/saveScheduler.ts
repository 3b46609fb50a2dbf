/**
 * Decides when a save runs: after a quiet time following the last change, at the latest a fixed
 * time after the first unsaved change, and again after failures with a growing delay. A final
 * (not retryable) failure halts automatic saving until a `flush` succeeds. A failure that
 * `isStored` accepts came after every change was stored: it shows in the status, and the changes
 * count as saved. One save runs at a time; a save requested while another is in flight waits for
 * it. Single-threaded (UI loop).
 */

import { backEndGerman } from '../i18n/backEndTexts';

export type SaveState = 'saved' | 'dirty' | 'saving' | 'error';
export type SaveStatus = { state: SaveState; lastSavedAt: number | null; errorCode: string | null };

export type SaveSchedulerOptions = {
  save: () => Promise<void>;
  onStatus?: (status: SaveStatus) => void;
  isRetryable?: (failure: unknown) => boolean;
  /** True for a failure of work after the save, when every change it took is stored. */
  isStored?: (failure: unknown) => boolean;
  idleDelayMs?: number;
  maxDelayMs?: number;
  retryBaseMs?: number;
  retryMaxMs?: number;
  now?: () => number;
};

export const initialSaveStatus: SaveStatus = { state: 'saved', lastSavedAt: null, errorCode: null };

/** The error code of a save that found no room on the disk (a storage failure all the same). */
export const diskFullCode = 'disk_full';
/** What the back end says of every write refused for lack of space. */
export const diskFullText = backEndGerman.diskFull;

/**
 * The `code` of a thrown value when it is text, else "unknown"; a storage failure for lack of
 * space is told apart as `diskFullCode`.
 */
export function failureCode(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null && 'code' in failure) {
    const { code } = failure as { code: unknown };
    const message = 'message' in failure ? (failure as { message: unknown }).message : null;
    if (code === 'storage' && typeof message === 'string' && message.includes(diskFullText)) return diskFullCode;
    if (typeof code === 'string') return code;
  }
  return 'unknown';
}

type Timer = ReturnType<typeof setTimeout> | null;

export class SaveScheduler {
  private current: SaveStatus = initialSaveStatus;
  private changes = 0;
  private saved = 0;
  private idleTimer: Timer = null;
  private maxTimer: Timer = null;
  private retryTimer: Timer = null;
  private attempt = 0;
  private inFlight: Promise<void> | null = null;
  private halted = false;
  private disposed = false;
  private readonly options: Required<Omit<SaveSchedulerOptions, 'onStatus'>> & Pick<SaveSchedulerOptions, 'onStatus'>;

  constructor(options: SaveSchedulerOptions) {
    this.options = {
      save: options.save,
      onStatus: options.onStatus,
      isRetryable: options.isRetryable ?? (() => true),
      isStored: options.isStored ?? (() => false),
      idleDelayMs: options.idleDelayMs ?? 1000,
      maxDelayMs: options.maxDelayMs ?? 10000,
      retryBaseMs: options.retryBaseMs ?? 2000,
      retryMaxMs: options.retryMaxMs ?? 30000,
      now: options.now ?? (() => Date.now()),
    };
  }

  get status(): SaveStatus {
    return this.current;
  }

  get hasUnsavedChanges(): boolean {
    return this.changes !== this.saved;
  }

  markDirty(): void {
    if (this.disposed) return;
    this.changes += 1;
    if (this.current.state === 'saved') this.setStatus({ ...this.current, state: 'dirty' });
    if (this.halted) return;
    this.restartIdle();
    if (this.maxTimer === null) {
      this.maxTimer = setTimeout(() => {
        this.maxTimer = null;
        void this.run(false);
      }, this.options.maxDelayMs);
    }
  }

  async flush(): Promise<void> {
    if (this.disposed) return;
    this.cancelTimers();
    await this.run(true);
  }

  dispose(): void {
    this.disposed = true;
    this.cancelTimers();
  }

  private setStatus(status: SaveStatus): void {
    this.current = status;
    this.options.onStatus?.(status);
  }

  private restartIdle(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      void this.run(false);
    }, this.options.idleDelayMs);
  }

  private cancelTimers(): void {
    for (const timer of [this.idleTimer, this.maxTimer, this.retryTimer]) if (timer !== null) clearTimeout(timer);
    this.idleTimer = this.maxTimer = this.retryTimer = null;
  }

  private async run(throwing: boolean): Promise<void> {
    while (this.inFlight) await this.inFlight.catch(() => undefined);
    if (this.disposed || !this.hasUnsavedChanges) return;
    this.cancelTimers();
    const target = this.changes;
    this.setStatus({ ...this.current, state: 'saving' });
    const attempt = this.options.save();
    const flight = attempt.then(
      () => undefined,
      () => undefined,
    );
    this.inFlight = flight;
    try {
      await attempt;
      this.saved = Math.max(this.saved, target);
      this.attempt = 0;
      this.halted = false;
      this.setStatus({
        state: this.hasUnsavedChanges ? 'dirty' : 'saved',
        lastSavedAt: this.options.now(),
        errorCode: null,
      });
      if (this.hasUnsavedChanges && !this.disposed) this.restartIdle();
    } catch (failure) {
      if (this.options.isStored(failure)) {
        this.saved = Math.max(this.saved, target);
        this.attempt = 0;
        this.halted = false;
        this.setStatus({ state: 'error', lastSavedAt: this.options.now(), errorCode: failureCode(failure) });
        if (this.hasUnsavedChanges && !this.disposed) this.restartIdle();
        return;
      }
      this.setStatus({ state: 'error', lastSavedAt: this.current.lastSavedAt, errorCode: failureCode(failure) });
      if (this.options.isRetryable(failure)) this.scheduleRetry();
      else this.halted = true;
      if (throwing) throw failure;
    } finally {
      if (this.inFlight === flight) this.inFlight = null;
    }
  }

  private scheduleRetry(): void {
    if (this.disposed) return;
    const delay = Math.min(this.options.retryMaxMs, this.options.retryBaseMs * 2 ** this.attempt);
    this.attempt += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.run(false);
    }, delay);
  }
}
