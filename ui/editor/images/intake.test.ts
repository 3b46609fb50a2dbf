import { afterEach, describe, expect, it, vi } from 'vitest';
import { cacheEntry, dropProjectImages, loadImage, retryFailedImages, seedImage, subscribeImage } from '../../documents/imageCache';
import {
  encodeImage,
  fitImageSize,
  hasTransparency,
  imageMimeOfName,
  largestSourceBytes,
  pickImageFile,
  storeImageWithSize,
  type ImageSurface,
} from './intake';

const id = (digit: string) => digit.repeat(64);

/** A drawing surface whose decoded bitmap is `width` × `height` with the given alpha everywhere but one pixel. */
function fakeSurface(width: number, height: number, options: { alpha?: number; noContext?: boolean; failDecode?: boolean } = {}) {
  const calls = { decoded: 0, closed: 0, drawn: [] as number[][], types: [] as string[] };
  const surface: ImageSurface = {
    decode: async () => {
      calls.decoded += 1;
      if (options.failDecode === true) throw new DOMException('bad', 'InvalidStateError');
      return { width, height, close: () => (calls.closed += 1) } as ImageBitmap;
    },
    canvas: (w, h) =>
      ({
        width: w,
        height: h,
        getContext: () =>
          options.noContext === true
            ? null
            : {
                drawImage: (_: unknown, x: number, y: number, dw: number, dh: number) => calls.drawn.push([x, y, dw, dh]),
                getImageData: () => {
                  const data = new Uint8ClampedArray(w * h * 4).fill(255);
                  data[data.length - 1] = options.alpha ?? 255;
                  return { data };
                },
              },
        convertToBlob: async ({ type }: { type: string }) => {
          calls.types.push(type);
          return new Blob([Uint8Array.of(1, 2, 3)], { type });
        },
      }) as unknown as OffscreenCanvas,
  };
  return { surface, calls };
}

const sized = (size: number) => ({ size }) as Blob;

describe('image intake: sizes and kinds', () => {
  it.each([
    [4000, 3000, 2048, 1536],
    [3000, 4000, 1536, 2048],
    [1000, 800, 1000, 800],
    [10000, 1, 2048, 1],
    [2048, 2048, 2048, 2048],
    [2049, 1, 2048, 1],
    [0, 0, 1, 1],
  ])('%i × %i fits as %i × %i', (width, height, fitWidth, fitHeight) => {
    expect(fitImageSize(width, height)).toEqual({ width: fitWidth, height: fitHeight });
  });

  it.each([
    [[0, 0, 0, 255, 9, 9, 9, 255], false],
    [[0, 0, 0, 255, 9, 9, 9, 254], true],
    [[0, 0, 0, 0], true],
    [[], false],
  ])('pixels %j are transparent: %s', (pixels, transparent) => {
    expect(hasTransparency(Uint8Array.from(pixels))).toBe(transparent);
  });

  it.each([
    ['photo.JPG', 'image/jpeg'],
    ['a.jpeg', 'image/jpeg'],
    ['plan.png', 'image/png'],
    ['x.webp', 'image/webp'],
    ['x.gif', 'image/gif'],
    ['x.bmp', 'image/bmp'],
    ['x.AVIF', 'image/avif'],
    ['notes.txt', 'application/octet-stream'],
    ['png', 'application/octet-stream'],
  ])('the file %s is typed %s', (name, mime) => {
    expect(imageMimeOfName(name)).toBe(mime);
  });
});

describe('image intake: encoding', () => {
  it('decodes a source of exactly the limit and refuses one byte more before decoding', async () => {
    const at = fakeSurface(10, 10);
    await expect(encodeImage(sized(largestSourceBytes), 2048, at.surface)).resolves.toMatchObject({ width: 10, height: 10 });
    expect(at.calls.decoded).toBe(1);
    const over = fakeSurface(10, 10);
    await expect(encodeImage(sized(largestSourceBytes + 1), 2048, over.surface)).rejects.toMatchObject({ name: 'ImageError', reason: 'too_large' });
    expect(over.calls.decoded).toBe(0);
  });

  it.each([
    [255, 'image/jpeg'],
    [254, 'image/png'],
  ])('a source whose last alpha is %i is stored as %s, scaled', async (alpha, mime) => {
    const { surface, calls } = fakeSurface(4000, 3000, { alpha });
    const image = await encodeImage(sized(10), 2048, surface);
    expect(image).toMatchObject({ mime, width: 2048, height: 1536, data: Uint8Array.of(1, 2, 3) });
    expect(calls.drawn).toEqual([[0, 0, 2048, 1536]]);
    expect(calls.types).toEqual([mime]);
    expect(calls.closed).toBe(1);
  });

  it.each([
    ['an undecodable source', { failDecode: true }, 0],
    ['no drawing surface', { noContext: true }, 1],
  ])('%s is unreadable and the bitmap is closed', async (_, options, closed) => {
    const { surface, calls } = fakeSurface(5, 5, options);
    await expect(encodeImage(sized(10), 2048, surface)).rejects.toMatchObject({ reason: 'unreadable', message: 'unreadable' });
    expect(calls.closed).toBe(closed);
  });

  it('picks a file through the host dialog and types it by its extension', async () => {
    const openFile = vi.fn().mockResolvedValueOnce(null).mockResolvedValueOnce({ fileName: 'Map.PNG', data: Uint8Array.of(7) });
    expect(await pickImageFile({ openFile }, 'Choose', 'Images')).toBeNull();
    const blob = await pickImageFile({ openFile }, 'Choose', 'Images');
    expect(blob?.type).toBe('image/png');
    expect(openFile).toHaveBeenCalledWith({ title: 'Choose', types: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif'] }] });
  });
});

describe('image cache', () => {
  afterEach(() => {
    for (const project of ['p', 'q']) dropProjectImages(project);
    vi.restoreAllMocks();
  });

  const gated = () => {
    let release!: () => void;
    let fail!: (error: Error) => void;
    const loadAsset = vi.fn(
      () =>
        new Promise<{ mime: 'image/png'; data: Uint8Array }>((resolve, reject) => {
          release = () => resolve({ mime: 'image/png', data: Uint8Array.of(1) });
          fail = reject;
        }),
    );
    return { loadAsset, release: () => release(), fail: (error: Error) => fail(error) };
  };

  it('shares one load between two views and tells both', async () => {
    const storage = gated();
    const seen: string[] = [];
    subscribeImage('p', id('a'), () => seen.push('first'));
    subscribeImage('p', id('a'), () => seen.push('second'));
    loadImage(storage, 'p', id('a'));
    loadImage(storage, 'p', id('a'));
    expect(cacheEntry('p', id('a'))).toEqual({ state: 'loading' });
    storage.release();
    await vi.waitFor(() => expect(cacheEntry('p', id('a'))?.state).toBe('ready'));
    expect(storage.loadAsset).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(['first', 'second']);
  });

  it('keeps a failed image failed until it is retried while a view shows it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const storage = gated();
    const stop = subscribeImage('p', id('b'), () => undefined);
    loadImage(storage, 'p', id('b'));
    storage.fail(new Error('gone'));
    await vi.waitFor(() => expect(cacheEntry('p', id('b'))).toEqual({ state: 'failed' }));
    loadImage(storage, 'p', id('b'));
    expect(storage.loadAsset).toHaveBeenCalledTimes(1);
    retryFailedImages({ storage }, 'p', [id('b'), id('c')]);
    expect(storage.loadAsset).toHaveBeenCalledTimes(2);
    expect(cacheEntry('p', id('c'))).toBeUndefined();
    stop();
    storage.fail(new Error('still gone'));
    await vi.waitFor(() => expect(cacheEntry('p', id('b'))).toEqual({ state: 'failed' }));
    retryFailedImages({ storage }, 'p', [id('b')]);
    expect(cacheEntry('p', id('b'))).toBeUndefined();
    expect(storage.loadAsset).toHaveBeenCalledTimes(2);
  });

  it('a stored image shows at once, and an id the cache holds already is left alone', async () => {
    const surface = fakeSurface(3, 3).surface;
    const putAsset = vi.fn().mockResolvedValue(id('d'));
    expect(await storeImageWithSize({ storage: { putAsset } }, 'p', sized(5), surface)).toEqual({ id: id('d'), width: 3, height: 3 });
    const entry = cacheEntry('p', id('d'));
    expect(entry?.state).toBe('ready');
    seedImage('p', id('d'), { mime: 'image/png', data: Uint8Array.of(9) });
    expect(cacheEntry('p', id('d'))).toBe(entry);
  });

  it('closing a project revokes its URLs only, and a load finishing after the close installs nothing', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    seedImage('p', id('e'), { mime: 'image/png', data: Uint8Array.of(1) });
    seedImage('q', id('e'), { mime: 'image/png', data: Uint8Array.of(1) });
    const pUrl = (cacheEntry('p', id('e')) as { url: string }).url;
    const storage = gated();
    loadImage(storage, 'p', id('f'));
    dropProjectImages('p');
    expect(revoke).toHaveBeenCalledWith(pUrl);
    expect(cacheEntry('p', id('e'))).toBeUndefined();
    expect(cacheEntry('q', id('e'))?.state).toBe('ready');
    storage.release();
    await vi.waitFor(() => expect(revoke).toHaveBeenCalledTimes(2));
    expect(cacheEntry('p', id('f'))).toBeUndefined();
  });
});
