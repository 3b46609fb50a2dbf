/**
 * The router with its routes, a chunk of its own: the sign-in screen shows whatever the address,
 * so a signed-out start draws its first view without it. The entry fetches it as soon as the
 * host's account status names a user; signed out, the start fetches it after the first view.
 * No React here: the entry stays small.
 */
import { chunk } from '../shell/chunk';

export type RoutesModule = typeof import('./routes');

export const routerChunk = chunk<RoutesModule>(() => import('./routes'));
