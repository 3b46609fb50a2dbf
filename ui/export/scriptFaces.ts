/**
 * The four Courier Prime faces as TrueType bytes. They travel inside the interface as base64 text
 * and are decoded on first use; the module that holds them is loaded only when something prints.
 */
import { base64ToBytes } from '../shell/base64';
import { loadPdfCode } from './pdfLib';

export type FaceName = 'regular' | 'bold' | 'italic' | 'boldItalic';
export type ScriptFaces = Partial<Record<FaceName, Uint8Array>>;

let faces: Promise<Record<FaceName, Uint8Array>> | undefined;

const decode = (dataUrl: string) => base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1));

export function scriptFaces(): Promise<Record<FaceName, Uint8Array>> {
  faces ??= loadPdfCode(() => import('./fonts/faceData')).then(
    (data) => ({
      regular: decode(data.regular),
      bold: decode(data.bold),
      italic: decode(data.italic),
      boldItalic: decode(data.boldItalic),
    }),
    (failure: unknown) => {
      faces = undefined;
      throw failure;
    },
  );
  return faces;
}

export function faceOf(marks: readonly string[] | undefined): FaceName {
  const bold = marks?.includes('bold') === true;
  const italic = marks?.includes('italic') === true;
  if (bold && italic) return 'boldItalic';
  if (bold) return 'bold';
  if (italic) return 'italic';
  return 'regular';
}
