/** Reply records of the account commands. */
import '../shell/zodConfig';
import { z } from 'zod';

export const accountUserSchema = z.object({ id: z.string(), name: z.string(), email: z.string() });
export type AccountUser = z.output<typeof accountUserSchema>;

export const accountStatusSchema = z.object({ user: accountUserSchema.nullable(), expired: z.boolean() });
export type AccountStatus = z.output<typeof accountStatusSchema>;

export const defaultAccountStatus: AccountStatus = { user: null, expired: false };

export type AccountPage = 'sign-up' | 'account' | 'teams';
