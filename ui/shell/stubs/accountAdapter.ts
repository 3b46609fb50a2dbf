/**
 * STUB of the account adapter (owner: account and service access, `ui/account/`). It reads the
 * account status and refreshes it through the two account commands; failures are
 * `AccountError` values. Sign-in, sign-out and the profile are not here.
 */
import { z } from 'zod';
import type { HostBridge } from '../bridge';
import { toAccountError } from '../errors';

export const accountUserSchema = z.object({ id: z.string().min(1), name: z.string(), email: z.string() });
export const accountStatusSchema = z.object({ user: accountUserSchema.nullable(), expired: z.boolean() });

export type AccountUser = z.infer<typeof accountUserSchema>;
export type AccountStatus = z.infer<typeof accountStatusSchema>;

export const signedOut: AccountStatus = { user: null, expired: false };

export interface AccountAdapter {
  readonly kind: 'desktop' | 'web' | 'sample';
  status(): Promise<AccountStatus>;
  refresh(): Promise<AccountStatus>;
}

async function read(bridge: HostBridge, command: string): Promise<AccountStatus> {
  let reply: unknown;
  try {
    reply = await bridge.invoke(command, {});
  } catch (failure) {
    throw toAccountError(failure);
  }
  const checked = accountStatusSchema.safeParse(reply);
  if (!checked.success) throw toAccountError({ code: 'internal', message: `Unerwartete Antwort von ${command}.` });
  return checked.data;
}

export function createAccountAdapter(bridge: HostBridge): AccountAdapter {
  return {
    kind: 'desktop',
    status: () => read(bridge, 'account_status'),
    refresh: () => read(bridge, 'account_refresh'),
  };
}
