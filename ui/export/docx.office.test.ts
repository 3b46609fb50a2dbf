// LibreOffice converts our Word documents to PDF; poppler reads the pages back. These checks start
// an office process and run as a set of their own (QH_OFFICE_TESTS=1, see scripts/test.sh).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { el, image, sampleScreenplay, script } from '../screenplay/testing/scripts';
import { hasTool, scratchFolder, toolOutput } from '../screenplay/testing/tools';
import { exportDocx } from './docx';
import { solidPng } from './testing/pdfTools';

const available = hasTool('soffice') && hasTool('pdftotext') && hasTool('pdfinfo') && hasTool('pdfimages');
const asset = 'e'.repeat(64);

/** Each string found after the one before it. */
function inOrder(text: string, expected: readonly string[]): string[] {
  const missing: string[] = [];
  let at = 0;
  for (const piece of expected) {
    const found = text.indexOf(piece, at);
    if (found < 0) missing.push(piece);
    else at = found + piece.length;
  }
  return missing;
}

describe.skipIf(!available)('exportDocx, converted by LibreOffice', () => {
  const scratch = scratchFolder('office');
  afterAll(() => scratch.dispose());

  it('converts to PDF pages that show the script in order, with the title page and header where they belong', async () => {
    const sample = sampleScreenplay();
    const long = script(
      [
        ...sample.elements,
        image(asset, { caption: 'Die Karte', width: 25 }),
        ...Array.from({ length: 40 }, (_, i) => el('action', `Line ${i + 1} of the long night.`)),
      ],
      { titlePage: sample.meta.titlePage },
    );
    const german = script([el('scene_heading', 'INNEN. KÜCHE – TAG'), el('character', 'anna'), el('dialogue', 'Grüß dich.')], { language: 'de', profile: 'screenplay-a4' });
    const images = new Map([[asset, { mime: 'image/png', data: solidPng(60, 30, [200, 40, 40]) }]]);
    const english = scratch.file('long.docx', await exportDocx(long, { creator: 'Quillhaven', images }));
    const a4 = scratch.file('a4.docx', await exportDocx(german, { creator: 'Quillhaven' }));

    // The office program keeps its profile in a folder of its own under a temporary HOME.
    const home = join(scratch.path, 'home');
    mkdirSync(home);
    const env = { ...process.env, HOME: home, LC_ALL: 'C.UTF-8' };
    toolOutput('soffice', [`-env:UserInstallation=file://${join(scratch.path, 'profile')}`, '--headless', '--convert-to', 'pdf', '--outdir', scratch.path, english, a4], { env, timeout: 180_000 });

    const pdf = join(scratch.path, 'long.pdf');
    expect(toolOutput('pdfinfo', [pdf])).toMatch(/Page size:\s+612 x 792 pts/u);
    const pages = toolOutput('pdftotext', ['-layout', pdf, '-'], { env }).split('\f').filter((page) => page.trim() !== '');
    expect(pages.length).toBeGreaterThanOrEqual(3);
    expect(inOrder(pages[0]!, ['THE KETTLE', 'Written by', 'Ada Stone'])).toEqual([]);
    expect(pages[0]).not.toContain('INT. KITCHEN');
    // The first script page starts on the page after the title page and carries no page number.
    expect(pages[1]!.trim().split('\n')[0]!.trim()).toBe('INT. KITCHEN - DAY');
    const script1 = pages.slice(1).join('\n');
    expect(
      inOrder(script1, ['INT. KITCHEN - DAY', 'The kettle screams.', 'NOAH', '(quietly)', 'I am home.', 'MIA', 'NOAH', 'Finally.', 'Both at once.', 'Sing.', 'La la la', 'CUT TO:', 'EXT. GARDEN - NIGHT', 'THE END', 'Die Karte', 'Line 1 of', 'Line 40 of']),
    ).toEqual([]);
    // Both speakers of the dual dialogue stand on one line.
    expect(script1).toMatch(/MIA\s{10,}NOAH/u);
    // From the second script page on, the page number stands at the top right.
    expect(pages[2]!.trim().split('\n')[0]!.trim()).toBe('2.');
    expect(toolOutput('pdfimages', ['-list', pdf]).trim().split('\n').slice(2)).toHaveLength(1);

    const a4Pdf = join(scratch.path, 'a4.pdf');
    expect(toolOutput('pdfinfo', [a4Pdf])).toMatch(/Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/u);
    expect(inOrder(toolOutput('pdftotext', ['-layout', a4Pdf, '-'], { env }), ['INNEN. KÜCHE – TAG', 'ANNA', 'Grüß dich.'])).toEqual([]);
  });
});
