import { afterEach, describe, expect, it, vi } from 'vitest';
import { base64ToBytes, bytesToBase64, bytesToBase64InTasks } from './base64';

const patterned = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
const sameBytes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));

describe('base64 on the command boundary', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([0, 1, 2, 3, 32767, 32768, 32769, 65536, 65537, 100000])(
    '%i bytes encode as standard padded base64 and decode to the same bytes',
    (length) => {
      const bytes = patterned(length);
      const text = bytesToBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64'));
      const decoded = base64ToBytes(text);
      expect(decoded).toBeInstanceOf(Uint8Array);
      expect(sameBytes(decoded, bytes)).toBe(true);
    },
  );

  it('converts 100,000 bytes in four slices', () => {
    const fromCharCode = vi.spyOn(String, 'fromCharCode');
    bytesToBase64(patterned(100000));
    expect(fromCharCode).toHaveBeenCalledTimes(4);
  });

  it("takes the engine's own encoder where it has one", () => {
    const toBase64 = vi.fn(function (this: Uint8Array) {
      return Buffer.from(this).toString('base64');
    });
    Object.defineProperty(Uint8Array.prototype, 'toBase64', { value: toBase64, configurable: true });
    try {
      const fromCharCode = vi.spyOn(String, 'fromCharCode');
      const bytes = patterned(100000);
      expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
      expect(toBase64).toHaveBeenCalledTimes(1);
      expect(fromCharCode).not.toHaveBeenCalled();
    } finally {
      delete (Uint8Array.prototype as { toBase64?: unknown }).toBase64;
    }
  });

  it('encodes a payload far beyond the engine argument limit', () => {
    // One call with this many arguments overflows the engine's stack; slices do not.
    const bytes = patterned(256 * 1024);
    expect(() => String.fromCharCode(...bytes)).toThrow(RangeError);
    expect(sameBytes(base64ToBytes(bytesToBase64(bytes)), bytes)).toBe(true);
  }, 30_000);

  it.each([3 * 262144, 3 * 262144 + 1, 5 * 262144 + 2, 9 * 262144])(
    '%i bytes encoded a slice per task give the text of the whole',
    async (length) => {
      const bytes = patterned(length);
      expect(await bytesToBase64InTasks(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    },
  );

  it('lets the page run other tasks while it encodes a large payload', async () => {
    const events: string[] = [];
    const other = new MessageChannel();
    other.port1.onmessage = () => {
      events.push('other task');
      other.port1.close();
    };
    const encoding = bytesToBase64InTasks(patterned(3 * 786432)).then(() => events.push('encoded'));
    other.port2.postMessage(0);
    await encoding;
    expect(events).toEqual(['other task', 'encoded']);
  });

  it('fails on text that is not base64', () => {
    expect(() => base64ToBytes('not base64!')).toThrow();
  });
});
