/** Texts of images in the script: the element's controls, the picker and the intake notice. */
import type { SameKeys, TextGroup } from './table';

export const scriptImagesGerman = {
  menu: 'Bild …',
  menuDescription: 'Ein Bild aus einer Datei, mit Bildunterschrift',
  palette: 'Bild einfügen …',
  pickTitle: 'Bild auswählen',
  fileType: 'Bilder',
  alt: 'Bild im Drehbuch',
  placeholder: 'Bild',
  controls: 'Bild bearbeiten',
  width: 'Breite',
  percent: '{{value}} %',
  caption: 'Bildunterschrift',
  captionPlaceholder: 'Bildunterschrift',
  remove: 'Bild entfernen',
  notice: {
    working: 'Das Bild wird übernommen …',
    too_large: 'Das Bild ist zu groß (höchstens 40 MB).',
    unreadable: 'Die Datei ist kein Bild, das sich lesen lässt.',
    failed: 'Das Bild konnte nicht übernommen werden.',
    dismiss: 'Schließen',
  },
} as const satisfies TextGroup;

export const scriptImagesEnglish: SameKeys<typeof scriptImagesGerman> = {
  menu: 'Image …',
  menuDescription: 'A picture from a file, with a caption',
  palette: 'Insert image …',
  pickTitle: 'Choose an image',
  fileType: 'Images',
  alt: 'Image in the script',
  placeholder: 'Image',
  controls: 'Edit image',
  width: 'Width',
  percent: '{{value}}%',
  caption: 'Caption',
  captionPlaceholder: 'Caption',
  remove: 'Remove image',
  notice: {
    working: 'Taking the image in …',
    too_large: 'The image is too large (40 MB at most).',
    unreadable: 'The file is not an image that can be read.',
    failed: 'The image could not be taken in.',
    dismiss: 'Dismiss',
  },
};
