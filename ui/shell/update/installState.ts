/**
 * The install state of a shown release and its status text, apart from React: the download's
 * percent from the last progress payload, and which text the state shows.
 */

/** Six hours between two regular checks. */
export const updateCheckInterval = 21_600_000;

export type InstallPhase = 'offer' | 'loading' | 'failed' | 'later';
export type DownloadProgress = { downloaded: number; total: number | null };

/** Reads an "update://progress" payload; anything that is not one counts as no progress. */
export function readProgress(payload: unknown): DownloadProgress | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { downloaded, total } = payload as { downloaded?: unknown; total?: unknown };
  if (typeof downloaded !== 'number' || !Number.isFinite(downloaded)) return null;
  return { downloaded, total: typeof total === 'number' && Number.isFinite(total) ? total : null };
}

/** Whole percent, halves up and at most 100; null without a total above 0. */
export function percentOf(progress: DownloadProgress | null): number | null {
  if (!progress || progress.total === null || progress.total <= 0) return null;
  return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
}

export type StatusText =
  | { key: 'update.failed'; values: { message: string } }
  | { key: 'update.installing' }
  | { key: 'update.downloadingUnknown' }
  | { key: 'update.downloading'; values: { percent: number } }
  | { key: 'update.available'; values: { version: string } };

export function statusText(phase: InstallPhase, progress: DownloadProgress | null, message: string, version: string): StatusText {
  if (phase === 'failed') return { key: 'update.failed', values: { message } };
  if (phase === 'loading') {
    const percent = percentOf(progress);
    if (progress && percent === 100) return { key: 'update.installing' };
    if (percent === null) return { key: 'update.downloadingUnknown' };
    return { key: 'update.downloading', values: { percent } };
  }
  return { key: 'update.available', values: { version } };
}

/** The message of a failure: an error object's own, else the failure as text. */
export function failureMessage(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return String(failure);
}
