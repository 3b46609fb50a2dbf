/**
 * Sending one recipient after another: the next is rendered only once the previous send has
 * finished, a failure stops the run, and the set of sent keys outlives it, so the next run
 * sends only the rest. The revision mail and the personal call sheets share this loop.
 */
export type TurnMail = { key: string };

export async function sendInTurn<M extends TurnMail>(
  mails: readonly M[],
  sent: Set<string>,
  send: (mail: M) => Promise<void>,
  onSent?: (count: number) => void,
): Promise<void> {
  for (const mail of mails) {
    if (sent.has(mail.key)) continue;
    await send(mail);
    sent.add(mail.key);
    onSent?.(sent.size);
  }
}
