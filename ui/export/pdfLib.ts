/**
 * pdf-lib and its font reader, loaded the first time a PDF is written: together they are most of a
 * megabyte of code, which a page that only shows a script should neither fetch nor parse. A load
 * that fails rejects with a text the page shows in its own language, and the next PDF tries again.
 */
import type Fontkit from '@pdf-lib/fontkit';
import type * as PdfLibModule from 'pdf-lib';

export type PdfLib = typeof PdfLibModule & { fontkit: typeof Fontkit };

/** Worded as the export writer's other failures, so that the page shows it in its language. */
export const pdfCodeMissingMessage = 'Der PDF-Teil des Programms konnte nicht geladen werden. Starte das Programm neu und versuch es dann noch einmal.';

let loading: Promise<PdfLib> | undefined;
let loaded: PdfLib | undefined;

/** A module the PDF writers load on first use, its failure worded as `pdfCodeMissingMessage`. */
export async function loadPdfCode<T>(load: () => Promise<T>): Promise<T> {
  try {
    return await load();
  } catch (failure) {
    console.error(pdfCodeMissingMessage, failure);
    throw new Error(pdfCodeMissingMessage, { cause: failure });
  }
}

export function loadPdfLib(): Promise<PdfLib> {
  loading ??= loadPdfCode(() => Promise.all([import('pdf-lib'), import('@pdf-lib/fontkit')])).then(
    ([lib, fontkit]) => (loaded = { ...lib, fontkit: fontkit.default }),
    (failure: unknown) => {
      loading = undefined;
      throw failure;
    },
  );
  return loading;
}

/** pdf-lib for drawing code that runs only after `loadPdfLib` has resolved. */
export function loadedPdfLib(): PdfLib {
  if (loaded === undefined) throw new Error('pdf-lib is used before it was loaded.');
  return loaded;
}
