/** What the entry and the start share while the page comes up: its failure text and the wait for its first frames. */
import { startupErrorText } from '../i18n/tables';

/** The start-up failure text in the page's language; empty when even that cannot be loaded. */
export const failureText = (log: Pick<Console, 'error'>) =>
  startupErrorText().catch((textFailure: unknown) => {
    log.error('The start-up failure text could not be loaded.', textFailure);
    return '';
  });

/** Settles after two display frames; the first one's start is marked for the start-up benchmark. */
export const afterTwoFrames = () =>
  new Promise<void>((resolve) =>
    requestAnimationFrame(() => {
      performance.mark('first-frame');
      requestAnimationFrame(() => resolve());
    }),
  );
