/** The SHA-256 of a text as hexadecimal: the versions' content hashes and the proofs' fingerprints. */

export const noWebCryptoMessage = 'Web Crypto is not available here.';

/** The SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits. */
export async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error(noWebCryptoMessage);
  const digest = await subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
