// Without a DOM, as in the import's worker.
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { createTextService, type TextService } from '../i18n/textService';
import { defaultImportWork, ImportBudget, ImportFormatError } from '../import/frame';
import { readFileBytes } from '../import/importRead';
import { gridFromPdfText, readPdfText } from '../import/pdfText';
import { pdfjs } from '../import/testing/pdfjsNode';
import { rawZip } from '../import/testing/zipBytes';
import { importRefusal, withFigures } from './useImportedScript';

const encode = (text: string) => new TextEncoder().encode(text);
const fixture = (path: string) => new Uint8Array(readFileSync(`${import.meta.dirname}/../import/testing/${path}`));
const word = (body: string) =>
  rawZip([{ name: 'word/document.xml', data: encode(`<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`), method: 8 }]);
const celtx = (documents: number) =>
  rawZip([
    {
      name: 'project.rdf',
      data: encode(
        '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:cx="http://celtx.com/NS/v1/">' +
          Array.from({ length: documents }, (_, i) => `<cx:Document rdf:about="d${i}" cx:localFile="s${i}.html"/>`).join('') +
          '</rdf:RDF>',
      ),
      method: 8,
    },
  ]);

async function refusalOf(fileName: string, bytes: Uint8Array): Promise<string> {
  const failure = await readFileBytes(fileName, bytes, new ImportBudget(defaultImportWork)).catch((error: unknown) => error);
  expect(failure).toBeInstanceOf(ImportFormatError);
  const { key, values } = importRefusal(failure as ImportFormatError, fileName);
  return texts.t(key, withFigures(values, 'de'));
}

let texts: TextService;
beforeAll(async () => {
  texts = await createTextService('de');
});

describe('each refusal of a file names its cause', () => {
  it.each<[string, string, () => Uint8Array, string]>([
    ['a deeply nested Word file', 'tief.docx', () => word('<w:sdt><w:sdtContent>'.repeat(300) + '</w:sdtContent></w:sdt>'.repeat(300)), '„tief.docx“ ist zu tief verschachtelt, um es einzulesen (mehr als 256 Ebenen).'],
    ['a Word file of pictures only', 'picture.docx', () => fixture('word/picture.docx'), '„picture.docx“ enthält keinen Text.'],
    ['a Celtx manifest of 20,000 documents', 'gross.celtx', () => celtx(20000), '„gross.celtx“ listet mehr Dokumente, als sich einlesen lassen (höchstens 1.000).'],
    [
      'an archive of more entries than one holds',
      'viele.docx',
      () => rawZip(Array.from({ length: 10001 }, (_, i) => ({ name: `x${i}`, data: new Uint8Array(0) }))),
      '„viele.docx“ besteht aus mehr Teilen, als sich einlesen lassen (höchstens 10.000).',
    ],
    ['a damaged Word file', 'kaputt.docx', () => encode('PK nothing'), '„kaputt.docx“ ließ sich nicht als Drehbuch lesen. Die Datei ist beschädigt oder hat ein anderes Format.'],
  ])('%s', async (_name, fileName, bytes, text) => {
    expect(await refusalOf(fileName, bytes())).toBe(text);
  });

  it('a scanned PDF is told it holds only pictures', async () => {
    const failure = await readPdfText(fixture('pdf/scan.pdf'), pdfjs).then(gridFromPdfText).catch((error: unknown) => error);
    const { key, values } = importRefusal(failure as ImportFormatError, 'scan.pdf');
    expect(texts.t(key, withFigures(values, 'de'))).toBe('„scan.pdf“ enthält keinen Text, nur Bilder (etwa ein Scan). Importieren lassen sich PDFs, die ein Schreibprogramm gespeichert hat.');
  });

  it.each<[string, string]>([
    ['work budget', '„lang.fountain“ ist zu umfangreich: Das Einlesen bräuchte mehr als 200.000.000 Arbeitsschritte.'],
    ['time limit', '„lang.fountain“ ist zu umfangreich: Das Einlesen hat länger als 60 Sekunden gedauert.'],
    ['elements', '„lang.fountain“ ergibt mehr Drehbuchelemente, als sich einlesen lassen (höchstens 30.000).'],
    ['markup', '„lang.fountain“ enthält mehr Auszeichnungen, als sich einlesen lassen (höchstens 1.500.000 Tags).'],
    ['ZIP: markup part too large', '„lang.fountain“ enthält einen Teil, der zu groß ist, um ihn einzulesen (höchstens 8 MB).'],
    ['ZIP: entry too large', '„lang.fountain“ enthält einen Teil, der zu groß ist, um ihn einzulesen (höchstens 32 MB).'],
    ['ZIP: archive too large', '„lang.fountain“ ist ausgepackt zu groß, um es einzulesen (höchstens 128 MB).'],
  ])('too large by %s', (message, text) => {
    const { key, values } = importRefusal(new ImportFormatError('too_large', message), 'lang.fountain');
    expect(texts.t(key, withFigures(values, 'de'))).toBe(text);
  });

  describe('names its limit in the interface\'s language', () => {
    const longLine = `INT. ROOM - DAY\n\n${'rain '.repeat(2_000_000 / 5 + 1)}\n`;
    const cases: [string, () => Uint8Array, string, string][] = [
      [
        'a script longer than one may be',
        () => encode(longLine),
        '„lang.fountain“ ist zu lang, um als ein Drehbuch bearbeitet zu werden (höchstens 2.000.000 Zeichen). Teile die Datei in mehrere Drehbücher auf und importiere sie einzeln.',
        '“lang.fountain” is too long to be edited as one screenplay (2,000,000 characters at most). Split it into several scripts and import them one by one.',
      ],
      [
        'a text file twice as long, refused before it is parsed',
        () => encode(`INT. ROOM - DAY\n\n${'rain '.repeat(4_000_000 / 5 + 1)}\n`),
        '„lang.fountain“ ist zu lang, um als ein Drehbuch bearbeitet zu werden (mehr als 4.000.000 Zeichen Text). Teile die Datei in mehrere Drehbücher auf und importiere sie einzeln.',
        '“lang.fountain” is too long to be edited as one screenplay (more than 4,000,000 characters of text). Split it into several scripts and import them one by one.',
      ],
      [
        'emphasis changing too often',
        () => encode(`INT. ROOM - DAY\n\n${'*_'.repeat(200_000)}\n`),
        '„lang.fountain“ wechselt zu oft zwischen fett, kursiv und unterstrichen (höchstens 40.000 Wechsel), um sich flüssig bearbeiten zu lassen, und wird deshalb nicht importiert.',
        '“lang.fountain” switches between bold, italic and underline too often to be edited smoothly (40,000 changes at most), so it is not imported.',
      ],
    ];
    let english: TextService;
    beforeAll(async () => {
      english = await createTextService('en');
    });

    it.each(cases)('%s', async (_name, bytes, german, englishText) => {
      const failure = await readFileBytes('lang.fountain', bytes(), new ImportBudget(defaultImportWork)).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(ImportFormatError);
      const { key, values } = importRefusal(failure as ImportFormatError, 'lang.fountain');
      expect([texts.t(key, withFigures(values, 'de')), english.t(key, withFigures(values, 'en'))]).toEqual([german, englishText]);
    });

    it.each<[string, string, string]>([
      ['time limit', '„x.pdf“ ist zu umfangreich: Das Einlesen hat länger als 60 Sekunden gedauert.', '“x.pdf” is too extensive: reading it took longer than 60 seconds.'],
      ['markup', '„x.pdf“ enthält mehr Auszeichnungen, als sich einlesen lassen (höchstens 1.500.000 Tags).', '“x.pdf” holds more markup than can be read (1,500,000 tags at most).'],
    ])('too large by %s', (message, german, englishText) => {
      const { key, values } = importRefusal(new ImportFormatError('too_large', message), 'x.pdf');
      expect([texts.t(key, withFigures(values, 'de')), english.t(key, withFigures(values, 'en'))]).toEqual([german, englishText]);
    });
  });
});
