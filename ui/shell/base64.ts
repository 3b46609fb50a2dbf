/**
 * Byte data on the command boundary travels as standard, padded base64. Encoding converts the
 * bytes to a one-character-per-byte text in slices, so a large payload never spreads more
 * arguments into one call than the engine allows.
 */

import { nextTask } from './nextTask';

const sliceBytes = 32768;

type NativeEncoder = { toBase64?: (this: Uint8Array) => string };

export function bytesToBase64(bytes: Uint8Array): string {
  // The engine's own encoder, where it has one: spreading the slices costs the desktop's web view
  // tens of ms per MB.
  const native = (Uint8Array.prototype as NativeEncoder).toBase64;
  if (native !== undefined) return native.call(bytes);
  let binary = '';
  for (let start = 0; start < bytes.length; start += sliceBytes) {
    binary += String.fromCharCode(...bytes.subarray(start, start + sliceBytes));
  }
  return btoa(binary);
}

// A payload above this many bytes is encoded one slice per task (a multiple of 3 bytes, so the
// slices' texts join to the whole one's).
const taskSliceBytes = 3 * 262144;

/**
 * `bytesToBase64` for a payload that may be large (a peer's update of megabytes): encoded a
 * slice per task, so that the encoding never holds the page's thread long.
 */
export async function bytesToBase64InTasks(bytes: Uint8Array): Promise<string> {
  if (bytes.length <= taskSliceBytes) return bytesToBase64(bytes);
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += taskSliceBytes) {
    parts.push(bytesToBase64(bytes.subarray(start, start + taskSliceBytes)));
    await nextTask();
  }
  return parts.join('');
}

/** The engine's own decoder, where it has one (a large payload then skips the byte loop). */
const nativeDecode = (Uint8Array as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

/** Decodes standard base64; text that is not base64 fails with the engine's decoding error. */
export function base64ToBytes(text: string): Uint8Array {
  if (nativeDecode !== undefined) return nativeDecode(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
