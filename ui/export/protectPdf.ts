/**
 * Password protection of a written PDF with the standard security handler, revision 6 (AES-256).
 * A random file key encrypts every string and stream of every indirect object; the user password
 * unlocks it, the owner password is random and forgotten, so the file opens with the user password
 * only. Printing and extraction for accessibility stay allowed. All cryptography is Web Crypto's.
 */
import type { PDFObject } from 'pdf-lib';
import { loadPdfLib, loadedPdfLib } from './pdfLib';

export const emptyPasswordMessage = 'A PDF password must not be empty.';
export const noWebCryptoMessage = 'Web Crypto is not available here.';

/** Printing (also high quality) and extraction for accessibility; nothing else. */
export const PERMISSIONS = -1340;
const passwordLimit = 127;

const toSpace = /[\u00A0\u1680\u2000-\u200B\u202F\u205F\u3000]/gu;
const removed = /[\u00AD\u034F\u1806\u180B-\u180D\u200C\u200D\u2060\uFE00-\uFE0F\uFEFF]/gu;

/** The password as the handler hashes it: mapped, cleaned, NFKC, UTF-8, at most 127 bytes. */
export function preparePassword(password: string): Uint8Array {
  const prepared = password.replace(toSpace, ' ').replace(removed, '').normalize('NFKC');
  const bytes = new TextEncoder().encode(prepared).subarray(0, passwordLimit);
  if (bytes.length === 0) throw new Error(emptyPasswordMessage);
  return bytes;
}

function subtle(): SubtleCrypto {
  const crypto = globalThis.crypto;
  if (crypto?.subtle === undefined || typeof crypto.getRandomValues !== 'function') throw new Error(noWebCryptoMessage);
  return crypto.subtle;
}

function random(length: number): Uint8Array {
  return globalThis.crypto.getRandomValues(new Uint8Array(length));
}

function concat(...parts: Uint8Array[]): Uint8Array {
  let length = 0;
  for (const part of parts) length += part.length;
  const out = new Uint8Array(length);
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

const buffer = (bytes: Uint8Array): ArrayBuffer =>
  bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;

async function aesCbc(key: Uint8Array, iv: Uint8Array, data: Uint8Array, padding: boolean): Promise<Uint8Array> {
  const crypto = subtle();
  const cryptoKey = await crypto.importKey('raw', buffer(key), 'AES-CBC', false, ['encrypt']);
  const out = new Uint8Array(await crypto.encrypt({ name: 'AES-CBC', iv: buffer(iv) }, cryptoKey, buffer(data)));
  // Web Crypto always pads; for data of whole blocks the padding is one block at the end.
  return padding ? out : out.subarray(0, data.length);
}

async function digest(name: 'SHA-256' | 'SHA-384' | 'SHA-512', data: Uint8Array): Promise<Uint8Array> {
  return new Uint8Array(await subtle().digest(name, buffer(data)));
}

/** The revision 6 hash of a password with an 8-byte salt and (for the owner) the U entry. */
export async function hashR6(password: Uint8Array, salt: Uint8Array, userKey: Uint8Array = new Uint8Array(0)): Promise<Uint8Array> {
  let k = await digest('SHA-256', concat(password, salt, userKey));
  for (let round = 0; ; round++) {
    const block = concat(password, k, userKey);
    const k1 = new Uint8Array(block.length * 64);
    for (let i = 0; i < 64; i++) k1.set(block, i * block.length);
    const e = await aesCbc(k.subarray(0, 16), k.subarray(16, 32), k1, false);
    let sum = 0;
    for (let i = 0; i < 16; i++) sum += e[i]!;
    const next = sum % 3;
    k = await digest(next === 0 ? 'SHA-256' : next === 1 ? 'SHA-384' : 'SHA-512', e);
    if (round >= 63 && e[e.length - 1]! <= round + 1 - 32) break;
  }
  return k.subarray(0, 32);
}

const hex = (bytes: Uint8Array) => loadedPdfLib().PDFHexString.of(Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join(''));

async function encryptBytes(fileKey: Uint8Array, data: Uint8Array): Promise<Uint8Array> {
  const iv = random(16);
  return concat(iv, await aesCbc(fileKey, iv, data, true));
}

async function encryptObject(object: PDFObject, fileKey: Uint8Array, seen: Set<PDFObject>): Promise<PDFObject> {
  const { PDFArray, PDFDict, PDFHexString, PDFString } = loadedPdfLib();
  if (object instanceof PDFString || object instanceof PDFHexString) return hex(await encryptBytes(fileKey, object.asBytes()));
  if (seen.has(object)) return object;
  if (object instanceof PDFDict) {
    seen.add(object);
    for (const [key, value] of object.entries()) object.set(key, await encryptObject(value, fileKey, seen));
  } else if (object instanceof PDFArray) {
    seen.add(object);
    for (let i = 0; i < object.size(); i++) object.set(i, await encryptObject(object.get(i), fileKey, seen));
  }
  return object;
}

export async function protectPdf(pdf: Uint8Array, password: string): Promise<Uint8Array> {
  const user = preparePassword(password);
  subtle();
  const { PDFDocument, PDFName, PDFNumber, PDFRawStream } = await loadPdfLib();
  const doc = await PDFDocument.load(pdf, { updateMetadata: false });
  const context = doc.context;
  const fileKey = random(32);
  const owner = random(32);

  const seen = new Set<PDFObject>();
  for (const [ref, object] of context.enumerateIndirectObjects()) {
    if (object instanceof PDFRawStream) {
      await encryptObject(object.dict, fileKey, seen);
      context.assign(ref, PDFRawStream.of(object.dict, await encryptBytes(fileKey, object.getContents())));
    } else {
      context.assign(ref, await encryptObject(object, fileKey, seen));
    }
  }

  const userValidation = random(8);
  const userKeySalt = random(8);
  const u = concat(await hashR6(user, userValidation), userValidation, userKeySalt);
  const ue = await aesCbc(await hashR6(user, userKeySalt), new Uint8Array(16), fileKey, false);
  const ownerValidation = random(8);
  const ownerKeySalt = random(8);
  const o = concat(await hashR6(owner, ownerValidation, u), ownerValidation, ownerKeySalt);
  const oe = await aesCbc(await hashR6(owner, ownerKeySalt, u), new Uint8Array(16), fileKey, false);

  const perms = new Uint8Array(16);
  new DataView(perms.buffer).setInt32(0, PERMISSIONS, true);
  perms.set([255, 255, 255, 255], 4);
  perms.set([0x54, 0x61, 0x64, 0x62], 8);
  perms.set(random(4), 12);
  const permsEncrypted = await aesCbc(fileKey, new Uint8Array(16), perms, false);

  doc.catalog.set(
    PDFName.of('Extensions'),
    context.obj({ ADBE: context.obj({ BaseVersion: PDFName.of('1.7'), ExtensionLevel: PDFNumber.of(8) }) }),
  );

  const filter = context.obj({ AuthEvent: 'DocOpen', CFM: 'AESV3', Length: 32 });
  const encrypt = context.obj({
    Filter: 'Standard',
    V: 5,
    R: 6,
    Length: 256,
    CF: context.obj({ StdCF: filter }),
    StmF: 'StdCF',
    StrF: 'StdCF',
    O: hex(o),
    U: hex(u),
    OE: hex(oe),
    UE: hex(ue),
    Perms: hex(permsEncrypted),
    P: PERMISSIONS,
    EncryptMetadata: true,
  });
  context.trailerInfo.Encrypt = context.register(encrypt);
  const id = random(16);
  context.trailerInfo.ID = context.obj([hex(id), hex(id)]);

  return doc.save({ useObjectStreams: false, addDefaultPage: false, updateFieldAppearances: false });
}
