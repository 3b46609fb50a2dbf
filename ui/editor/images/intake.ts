/**
 * The one way an image enters a project: decoded by the web view, scaled to at most 2048 pixels
 * on its longer side, re-encoded (PNG when any pixel is transparent, JPEG otherwise, which also
 * drops every metadata block) and stored through `asset_put`.
 */
import type { ImageBytes, StorageAdapter } from '../../shell/storageAdapter';
import type { PlatformAdapter } from '../../shell/platformAdapter';
import { seedImage } from '../../documents/imageCache';

export const longestSide = 2048;
export const jpegQuality = 0.86;
export const largestSourceBytes = 41_943_040;

export type ImageErrorReason = 'too_large' | 'unreadable';

export class ImageError extends Error {
  override readonly name = 'ImageError';
  constructor(readonly reason: ImageErrorReason) {
    super(reason);
  }
}

export const isImageError = (value: unknown): value is ImageError => value instanceof ImageError;

export interface EncodedImage extends ImageBytes {
  width: number;
  height: number;
}

export interface StoredImage {
  id: string;
  width: number;
  height: number;
}

export function fitImageSize(width: number, height: number, limit = longestSide): { width: number; height: number } {
  const factor = Math.min(1, limit / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

export function hasTransparency(pixels: Uint8Array | Uint8ClampedArray): boolean {
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i]! < 255) return true;
  return false;
}

/** What `encodeImage` needs of the web view; tests put their own in its place. */
export interface ImageSurface {
  decode(blob: Blob): Promise<ImageBitmap>;
  canvas(width: number, height: number): OffscreenCanvas | HTMLCanvasElement;
}

const pageSurface: ImageSurface = {
  decode: (blob) => createImageBitmap(blob),
  canvas: (width, height) => {
    if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  },
};

async function canvasBlob(canvas: OffscreenCanvas | HTMLCanvasElement, mime: string): Promise<Blob> {
  if ('convertToBlob' in canvas) return canvas.convertToBlob({ type: mime, quality: jpegQuality });
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob === null ? reject(new ImageError('unreadable')) : resolve(blob)), mime, jpegQuality);
  });
}

export async function encodeImage(blob: Blob, limit = longestSide, surface: ImageSurface = pageSurface): Promise<EncodedImage> {
  if (blob.size > largestSourceBytes) throw new ImageError('too_large');
  let bitmap: ImageBitmap;
  try {
    bitmap = await surface.decode(blob);
  } catch {
    throw new ImageError('unreadable');
  }
  try {
    const { width, height } = fitImageSize(bitmap.width, bitmap.height, limit);
    const canvas = surface.canvas(width, height);
    const context = canvas.getContext('2d') as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
    if (context === null) throw new ImageError('unreadable');
    context.drawImage(bitmap, 0, 0, width, height);
    const mime = hasTransparency(context.getImageData(0, 0, width, height).data) ? 'image/png' : 'image/jpeg';
    const encoded = await canvasBlob(canvas, mime);
    if (encoded.type !== mime) throw new ImageError('unreadable');
    return { mime, data: new Uint8Array(await encoded.arrayBuffer()), width, height };
  } finally {
    bitmap.close();
  }
}

type ImageStorage = Pick<StorageAdapter, 'putAsset'>;

export async function storeImageWithSize(
  services: { storage: ImageStorage },
  projectId: string,
  blob: Blob,
  surface?: ImageSurface,
): Promise<StoredImage> {
  const image = await encodeImage(blob, longestSide, surface);
  const id = await services.storage.putAsset(projectId, { mime: image.mime, data: image.data });
  seedImage(projectId, id, image);
  return { id, width: image.width, height: image.height };
}

export async function storeImage(services: { storage: ImageStorage }, projectId: string, blob: Blob, surface?: ImageSurface): Promise<string> {
  return (await storeImageWithSize(services, projectId, blob, surface)).id;
}

export const pickerExtensions = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif'] as const;

const mimeByExtension: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
  bmp: 'image/bmp',
  avif: 'image/avif',
};

export function imageMimeOfName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const extension = dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase();
  return mimeByExtension[extension] ?? 'application/octet-stream';
}

export async function pickImageFile(host: Pick<PlatformAdapter, 'openFile'>, title: string, typeLabel: string): Promise<Blob | null> {
  const file = await host.openFile({ title, types: [{ name: typeLabel, extensions: [...pickerExtensions] }] });
  if (file === null) return null;
  return new Blob([file.data as Uint8Array<ArrayBuffer>], { type: imageMimeOfName(file.fileName) });
}
