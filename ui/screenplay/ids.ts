/**
 * Ids the interface issues itself: element ids (also used for comment threads, replies and board
 * entries) and time-ordered UUIDs for project, document and snapshot ids. Both draw from the web
 * view's cryptographic random source.
 */

export const elementIdAlphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
export const elementIdLength = 12;

// Random bytes are drawn for many ids at once: one draw per id costs more than the id itself.
const pool = new Uint8Array(elementIdLength * 256);
let poolUsed = pool.length;

export function newElementId(): string {
  if (poolUsed + elementIdLength > pool.length) {
    crypto.getRandomValues(pool);
    poolUsed = 0;
  }
  let id = '';
  for (let i = 0; i < elementIdLength; i++) id += elementIdAlphabet[pool[poolUsed + i]! % elementIdAlphabet.length];
  poolUsed += elementIdLength;
  return id;
}

export function newUuidV7(time: number = Date.now()): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  let stamp = Math.max(0, Math.floor(time));
  for (let i = 5; i >= 0; i--) {
    bytes[i] = stamp % 256;
    stamp = Math.floor(stamp / 256);
  }
  bytes[6] = (bytes[6]! & 0x0f) | 0x70;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
