/**
 * One pass over a Yjs update (the first encoding, as the sync and the file carry it) that finds
 * where its structs lie and what it deletes without decoding their content: no string is decoded
 * and no struct is built, so it costs a fraction of Yjs's own reading, which the sync would
 * otherwise run several times over every stored script. Bytes it cannot read, or that Yjs would
 * read otherwise (a string that is not valid UTF-8), throw: the caller then reads them with Yjs.
 */
import * as decoding from 'lib0/decoding';

export type UpdateScan = {
  /** The state vector, as `Y.encodeStateVectorFromUpdate` gives it (decoded). */
  vector: Map<number, number>;
  /** Per client, the clock after its last struct that is not a skip: what a receiver must hold to know it all. */
  ends: Map<number, number>;
  /** The update's deletions alone, as an update without structs. */
  deletions: Uint8Array;
  /** Whether it deletes anything. */
  deletes: boolean;
};

const bit6 = 32;
const bit7 = 64;
const bit8 = 128;
const skipInfo = 10;

function unreadable(what: string): never {
  throw new Error(`The update cannot be scanned: ${what}.`);
}

function readByte(decoder: decoding.Decoder): number {
  if (decoder.pos >= decoder.arr.length) unreadable('it ends early');
  return decoder.arr[decoder.pos++]!;
}

function skipBytes(decoder: decoding.Decoder, length: number): void {
  if (length > decoder.arr.length - decoder.pos) unreadable('it ends early');
  decoder.pos += length;
}

/** Skips a string and answers its length in UTF-16 code units, as JavaScript counts it. */
function skipString(decoder: decoding.Decoder): number {
  const length = decoding.readVarUint(decoder);
  const end = decoder.pos + length;
  if (end > decoder.arr.length) unreadable('a string ends early');
  const bytes = decoder.arr;
  let units = 0;
  let at = decoder.pos;
  while (at < end) {
    const lead = bytes[at]!;
    if (lead < 0x80) {
      at += 1;
      units += 1;
      continue;
    }
    // The ranges the decoder accepts; anything else it would replace, counted otherwise.
    let follow: number;
    let low = 0x80;
    let high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) follow = 1;
    else if (lead >= 0xe0 && lead <= 0xef) {
      follow = 2;
      if (lead === 0xe0) low = 0xa0;
      else if (lead === 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      follow = 3;
      if (lead === 0xf0) low = 0x90;
      else if (lead === 0xf4) high = 0x8f;
    } else unreadable('a string is not UTF-8');
    if (at + follow >= end) unreadable('a string is not UTF-8');
    const second = bytes[at + 1]!;
    if (second < low || second > high) unreadable('a string is not UTF-8');
    for (let next = 2; next <= follow; next += 1) {
      const byte = bytes[at + next]!;
      if (byte < 0x80 || byte > 0xbf) unreadable('a string is not UTF-8');
    }
    at += follow + 1;
    units += follow === 3 ? 2 : 1;
  }
  decoder.pos = end;
  return units;
}

function skipVarInt(decoder: decoding.Decoder): void {
  while (readByte(decoder) & bit8);
}

/** Skips one value of lib0's `writeAny` encoding. */
function skipAny(decoder: decoding.Decoder, depth = 0): void {
  if (depth > 1000) unreadable('a value nests too deep');
  const type = readByte(decoder);
  switch (type) {
    case 127: // undefined
    case 126: // null
    case 121: // false
    case 120: // true
      return;
    case 125:
      return skipVarInt(decoder);
    case 124:
      return skipBytes(decoder, 4);
    case 123:
    case 122:
      return skipBytes(decoder, 8);
    case 119:
      skipString(decoder);
      return;
    case 118: {
      const entries = decoding.readVarUint(decoder);
      for (let i = 0; i < entries; i += 1) {
        skipString(decoder);
        skipAny(decoder, depth + 1);
      }
      return;
    }
    case 117: {
      const values = decoding.readVarUint(decoder);
      for (let i = 0; i < values; i += 1) skipAny(decoder, depth + 1);
      return;
    }
    case 116:
      return skipBytes(decoder, decoding.readVarUint(decoder));
    default:
      unreadable(`a value of type ${type}`);
  }
}

/** Skips an item's content and answers the item's length. */
function skipContent(decoder: decoding.Decoder, ref: number): number {
  switch (ref) {
    case 1: // deleted
      return decoding.readVarUint(decoder);
    case 2: {
      // JSON: one string per value
      const values = decoding.readVarUint(decoder);
      for (let i = 0; i < values; i += 1) skipString(decoder);
      return values;
    }
    case 3: // binary
      skipBytes(decoder, decoding.readVarUint(decoder));
      return 1;
    case 4:
      return skipString(decoder);
    case 5: // embed
      skipString(decoder);
      return 1;
    case 6: // format: key and value
      skipString(decoder);
      skipString(decoder);
      return 1;
    case 7: {
      const type = decoding.readVarUint(decoder);
      if (type > 6) unreadable(`a type ${type}`);
      // An XML element and a hook carry their name.
      if (type === 3 || type === 5) skipString(decoder);
      return 1;
    }
    case 8: {
      const values = decoding.readVarUint(decoder);
      for (let i = 0; i < values; i += 1) skipAny(decoder);
      return values;
    }
    case 9: // a subdocument: its id and options
      skipString(decoder);
      skipAny(decoder);
      return 1;
    default:
      return unreadable(`content of kind ${ref}`);
  }
}

export function scanUpdate(update: Uint8Array): UpdateScan {
  const decoder = decoding.createDecoder(update);
  const vector = new Map<number, number>();
  const ends = new Map<number, number>();
  // The state vector as Yjs works it out from the stream of structs: per run of one client, the
  // clock after the structs that follow one another from 0, up to the first skip.
  let first = true;
  let runClient = 0;
  let runClock = 0;
  let stopCounting = false;
  const closeRun = () => {
    if (!first && runClock !== 0) vector.set(runClient, runClock);
  };
  const struct = (client: number, clock: number, length: number, skip: boolean) => {
    if (first || client !== runClient) {
      closeRun();
      // The first struct counts from where it starts, even a skip, as in Yjs.
      stopCounting = clock !== 0;
      runClock = first && !stopCounting ? clock + length : 0;
      runClient = client;
      first = false;
    }
    if (skip) stopCounting = true;
    if (!stopCounting) runClock = clock + length;
    if (!skip) ends.set(client, Math.max(ends.get(client) ?? 0, clock + length));
  };

  const sections = decoding.readVarUint(decoder);
  for (let section = 0; section < sections; section += 1) {
    const count = decoding.readVarUint(decoder);
    const client = decoding.readVarUint(decoder);
    let clock = decoding.readVarUint(decoder);
    for (let i = 0; i < count; i += 1) {
      const info = readByte(decoder);
      let length: number;
      if (info === skipInfo) {
        length = decoding.readVarUint(decoder);
        struct(client, clock, length, true);
        clock += length;
        continue;
      }
      const ref = info & 31;
      if (ref === 0) {
        length = decoding.readVarUint(decoder);
      } else {
        if (info & bit8) {
          decoding.readVarUint(decoder);
          decoding.readVarUint(decoder);
        }
        if (info & bit7) {
          decoding.readVarUint(decoder);
          decoding.readVarUint(decoder);
        }
        if ((info & (bit7 | bit8)) === 0) {
          if (decoding.readVarUint(decoder) === 1) skipString(decoder);
          else {
            decoding.readVarUint(decoder);
            decoding.readVarUint(decoder);
          }
          if (info & bit6) skipString(decoder);
        }
        length = skipContent(decoder, ref);
      }
      struct(client, clock, length, false);
      clock += length;
    }
  }
  closeRun();

  const deletionsStart = decoder.pos;
  let deletes = false;
  const clients = decoding.readVarUint(decoder);
  for (let i = 0; i < clients; i += 1) {
    decoding.readVarUint(decoder);
    const ranges = decoding.readVarUint(decoder);
    if (ranges > 0) deletes = true;
    for (let range = 0; range < ranges; range += 1) {
      decoding.readVarUint(decoder);
      decoding.readVarUint(decoder);
    }
  }
  const deletions = new Uint8Array(1 + decoder.pos - deletionsStart);
  deletions[0] = 0;
  deletions.set(update.subarray(deletionsStart, decoder.pos), 1);
  return { vector, ends, deletions, deletes };
}
