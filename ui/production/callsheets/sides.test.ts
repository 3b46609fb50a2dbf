import { describe, expect, it, vi } from 'vitest';
import { exportLayoutPdf } from '../../export/pdf';
import { run, writeTemp } from '../../export/testing/pdfTools';
import { element, prose, script } from '../../screenplay/layout/fixtures';
import type { StripItem } from '../schedule/board';
import { noPagesMessage, sidesLayout, type SidesScript } from './sides';

// Three scenes, each on pages of its own: a page break between them keeps the page numbers plain.
const content = script([
  element('h1', 'scene_heading', 'INT. KITCHEN - DAY'),
  element('a1', 'action', prose(40, 1)),
  element('b1', 'page_break'),
  element('h2', 'scene_heading', 'EXT. HARBOUR - NIGHT'),
  element('a2', 'action', `Harbour line. ${prose(30, 2)}`),
  element('h3', 'scene_heading', 'INT. ATTIC - DAY'),
  element('a3', 'action', `Attic line. ${prose(30, 3)}`),
  element('b2', 'page_break'),
  element('h4', 'scene_heading', 'INT. CELLAR - DAY'),
  element('a4', 'action', prose(40, 4)),
]);
const sidesScript = (documentId: string, headerFooter: SidesScript['headerFooter'] = async () => null): SidesScript => ({ documentId, document: content, headerFooter });
const strip = (documentId: string, sceneId: string) => ({ scene: { documentId, sceneId } }) as StripItem;
const text = (line: { runs: { text: string }[] }) => line.runs.map((run) => run.text).join('');

describe('the sides of a day', () => {
  it('keeps only the pages of the day’s scenes under their numbers and mutes the other scenes', async () => {
    const { layout } = await sidesLayout([sidesScript('other'), sidesScript('doc')], [strip('doc', 'h2'), strip('doc', 'h4')]);
    expect(layout.pages.map((page) => page.number)).toEqual([2, 3]);
    expect(layout.titlePage).toBeNull();
    const second = layout.pages[0]!;
    const shade = (start: string) => second.lines.find((line) => text(line).startsWith(start))?.muted === true;
    expect([shade('Harbour line.'), shade('Attic line.')]).toEqual([false, true]);
    // The page number stays in full ink although it belongs to no scene of the day.
    expect(second.lines.filter((line) => line.role === 'pageNumber').map((line) => [text(line), line.muted === true])).toEqual([['2.', false]]);

    const path = writeTemp(await exportLayoutPdf(layout, { title: 'Film – Sides 1', author: '', creator: 'Test', language: 'de-DE' }));
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    const printed = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect([printed.includes('HARBOUR'), printed.includes('CELLAR'), printed.includes('KITCHEN')]).toEqual([true, true, false]);
  });

  it.each<[string, SidesScript[], StripItem[]]>([
    ['no strips on the day', [sidesScript('doc')], []],
    ['strips of scripts that are not there', [sidesScript('doc')], [strip('gone', 'h2')]],
    ['a scene id no script has', [sidesScript('doc')], [strip('doc', 'h9')]],
  ])('fails with "no pages" for %s', async (_case, scripts, strips) => {
    await expect(sidesLayout(scripts, strips)).rejects.toThrow(noPagesMessage);
  });

  it('lays a script out without its header and footer when they cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { layout } = await sidesLayout([sidesScript('doc', () => Promise.reject(new Error('broken')))], [strip('doc', 'h1')]);
    expect(layout.pages.map((page) => page.number)).toEqual([1]);
    expect(warn).toHaveBeenCalledWith('Headers and footers of a script could not be read.', expect.any(Error));
    warn.mockRestore();
  });
});
