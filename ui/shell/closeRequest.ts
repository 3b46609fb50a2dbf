/**
 * The answer to a close request of the main window: the handler decides, within a budget. A
 * handler that fails, or that has not answered when the budget runs out, keeps the window open;
 * a late handler keeps running, and its own failure handling still applies.
 */

export type CloseAnswer = 'close' | 'keep';

export const closeRequestBudgetMs = 8000;

export function answerCloseRequest(
  handler: () => Promise<CloseAnswer>,
  budgetMs: number = closeRequestBudgetMs,
  onTimeout?: () => void,
): Promise<CloseAnswer> {
  return new Promise((resolve) => {
    let settled = false;
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      resolve('keep');
      onTimeout?.();
    }, budgetMs);
    const finish = (answer: CloseAnswer) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(answer);
    };
    let running: Promise<CloseAnswer>;
    try {
      running = handler();
    } catch {
      finish('keep');
      return;
    }
    running.then(
      (answer) => finish(answer === 'close' ? 'close' : 'keep'),
      () => finish('keep'),
    );
  });
}
