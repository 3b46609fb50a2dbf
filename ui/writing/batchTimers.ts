/** The two timers of a writing batcher: a flush `idleMs` after the last change, and at the latest `maxWaitMs` after the first. */
export class BatchTimers {
  private idle: ReturnType<typeof setTimeout> | null = null;
  private max: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly flush: () => void,
    private readonly idleMs: number,
    private readonly maxWaitMs: number,
  ) {}

  changed(): void {
    if (this.idle !== null) clearTimeout(this.idle);
    this.idle = setTimeout(this.flush, this.idleMs);
    this.max ??= setTimeout(this.flush, this.maxWaitMs);
  }

  stop(): void {
    if (this.idle !== null) clearTimeout(this.idle);
    if (this.max !== null) clearTimeout(this.max);
    this.idle = null;
    this.max = null;
  }
}
