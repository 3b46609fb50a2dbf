/**
 * Link normalisation for addresses handed to the system browser: only http and https addresses
 * with a host and without credentials are opened; an address without a scheme is taken as https.
 */

const maxLinkLength = 2048;
const schemePrefix = /^[a-z][a-z0-9+-]*:/i;

/** The normalised address, or null when the value is no web address. */
export function normalizeWebLink(address: unknown): string | null {
  if (typeof address !== 'string') return null;
  const trimmed = address.trim();
  if (trimmed === '' || trimmed.length > maxLinkLength || /\s/.test(trimmed)) return null;
  const candidate = schemePrefix.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.hostname === '' || url.username !== '' || url.password !== '') return null;
  return url.href.length <= maxLinkLength ? url.href : null;
}
