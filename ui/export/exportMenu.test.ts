import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SaveFileRequest } from '../shell/platformAdapter';
import { assetA, assetB, imageScript, titledScript } from '../screenplay/layout/fixtures';
import { checkPdfExportChoice, initialPdfChoice, passwordProblem, passwordToUse, type PdfExportChoice } from './pdfChoice';
import { collectExportImages, exportFormats, imageReadFailedMessage, type ExportFormatEntry } from './registry';
import { createExportRunner, doneStatusMs, type ExportTexts } from './runExport';

const texts: ExportTexts = {
  working: 'Wird exportiert …',
  done: (file) => `Exportiert: ${file}`,
  failed: (message) => `Export fehlgeschlagen: ${message}`,
  dialogTitle: 'Drehbuch exportieren',
  fallbackName: 'Drehbuch',
  formatLabel: (format) => format.toUpperCase(),
};
const options = { sceneNumbers: true, creator: 'Quillhaven' };

describe('export registry', () => {
  it('lists the formats in menu order and renders each to bytes', async () => {
    expect(exportFormats.map((entry) => [entry.format, entry.extension])).toEqual([
      ['pdf', 'pdf'],
      ['fdx', 'fdx'],
      ['docx', 'docx'],
      ['fountain', 'fountain'],
      ['txt', 'txt'],
    ]);
    const decoded = new Map<string, string>();
    for (const entry of exportFormats) decoded.set(entry.format, new TextDecoder().decode(await entry.render(titledScript, options)));
    expect(decoded.get('pdf')!.startsWith('%PDF-')).toBe(true);
    expect(decoded.get('fdx')).toContain('<FinalDraft');
    expect(decoded.get('fountain')).toContain('Title: The Last Ferry');
    expect(decoded.get('docx')!.startsWith('PK')).toBe(true);
    // The text export has the title page and no scene numbers.
    expect(decoded.get('txt')!.startsWith(`${' '.repeat(23)}THE LAST FERRY\n`)).toBe(true);
    expect(decoded.get('txt')).toContain('\nINT. HARBOUR OFFICE - NIGHT\n');
  });

  afterEach(() => vi.restoreAllMocks());

  it('collects each picture once, leaving out missing and failing ones', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const asked: string[] = [];
    const twice = { ...imageScript, elements: [...imageScript.elements, { ...imageScript.elements[1]!, id: 'i3' }] };
    const images = await collectExportImages(twice, async (asset) => {
      asked.push(asset);
      return asset === assetA ? { mime: 'image/png', data: Uint8Array.of(1) } : null;
    });
    expect(asked).toEqual([assetA, assetB]);
    expect([...images.keys()]).toEqual([assetA]);
    const failing = await collectExportImages(imageScript, async () => {
      throw new Error('gone');
    });
    expect(failing.size).toBe(0);
    expect(errors).toHaveBeenCalledWith(imageReadFailedMessage, expect.any(Error));
    expect((await collectExportImages(imageScript)).size).toBe(0);
  });
});

describe('running an export', () => {
  afterEach(() => vi.useRealTimers());

  const entry = (render: ExportFormatEntry['render']): ExportFormatEntry => ({ format: 'txt', extension: 'txt', render });

  it('saves under the cleaned title, reports the file and clears the status later', async () => {
    vi.useFakeTimers();
    const requests: SaveFileRequest[] = [];
    const runner = createExportRunner(async (request) => {
      requests.push(request);
      expect(runner.getState()).toMatchObject({ running: true, status: { kind: 'working', text: 'Wird exportiert …' } });
      return { saved: true, fileName: 'Fall.txt' };
    }, () => texts);
    const content = { ...titledScript, meta: { ...titledScript.meta, titlePage: { ...titledScript.meta.titlePage, title: ' Der: Fall ' } } };
    await runner.run(entry(async () => Uint8Array.of(104, 105)), content, options);
    expect(requests).toEqual([
      { title: 'Drehbuch exportieren', suggestedName: 'Der Fall.txt', type: { name: 'TXT', extensions: ['txt'] }, data: Uint8Array.of(104, 105) },
    ]);
    expect(runner.getState()).toEqual({ running: false, status: { kind: 'done', text: 'Exportiert: Fall.txt' } });
    vi.advanceTimersByTime(doneStatusMs - 1);
    expect(runner.getState().status).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(runner.getState().status).toBeNull();
  });

  it.each<[string, Parameters<typeof createExportRunner>[0], ExportFormatEntry['render'], boolean, unknown]>([
    ['a cancelled dialog leaves no status', async () => ({ saved: false }), async () => new Uint8Array(), true, null],
    ['a failed render', async () => ({ saved: false }), async () => Promise.reject(new Error('kaputt')), true, { kind: 'failed', text: 'Export fehlgeschlagen: kaputt' }],
    ['a failed save', async () => Promise.reject(new Error('Speicherfehler: voll')), async () => new Uint8Array(), true, { kind: 'failed', text: 'Export fehlgeschlagen: Speicherfehler: voll' }],
    ['no open script', async () => ({ saved: true, fileName: 'x' }), async () => new Uint8Array(), false, { kind: 'failed', text: 'Export fehlgeschlagen: no script' }],
  ])('%s', async (_name, save, render, withScript, status) => {
    const runner = createExportRunner(save, () => texts);
    await runner.run(entry(render), withScript ? titledScript : null, options);
    expect(runner.getState()).toEqual({ running: false, status });
  });

  it('starts no second export while one runs', async () => {
    let release: () => void = () => {};
    const save = vi.fn(() => new Promise<{ saved: false }>((resolve) => (release = () => resolve({ saved: false }))));
    const runner = createExportRunner(save, () => texts);
    const first = runner.run(entry(async () => new Uint8Array()), titledScript, options);
    await vi.waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    await runner.run(entry(async () => new Uint8Array()), titledScript, options);
    release();
    await first;
    expect(save).toHaveBeenCalledTimes(1);
  });
});

describe('PDF options', () => {
  const scenes = ['1', '2', '3', '4', '5', '6', '7', '12A'].map((number) => ({ id: `s${number}`, number }));
  const choice = (change: Partial<PdfExportChoice>): PdfExportChoice => ({ ...initialPdfChoice(true, false), ...change });
  const protect = (password: string, again = password) => ({ protect: true, password, again });

  it.each([
    ['off', { protect: false, password: '', again: 'x' }, undefined],
    ['empty', protect(''), 'missing'],
    ['five emoji', protect('😀😀😀😀😀'), 'short'],
    ['six emoji', protect('😀😀😀😀😀😀'), undefined],
    ['different repetition', protect('geheim1', 'geheim2'), 'mismatch'],
  ] as const)('password %s', (_name, state, problem) => {
    expect(passwordProblem(state)).toBe(problem);
    expect(passwordToUse(state)).toBe(problem === undefined && state.protect ? state.password : undefined);
  });

  it.each<[string, Partial<PdfExportChoice>, unknown]>([
    ['all scenes', {}, { copy: { sceneNumbers: true, revisionColors: false } }],
    [
      'some scenes, a role, a watermark and a password',
      { which: 'some', selection: '4–7, 12a', role: 'MARA', watermark: '  Für Ada ', password: protect('geheim!') },
      { copy: { sceneNumbers: true, revisionColors: false, scenes: ['s4', 's5', 's6', 's7', 's12A'], highlightRole: 'MARA', watermark: 'Für Ada', password: 'geheim!' } },
    ],
    ['unknown scenes first', { which: 'some', selection: '3–x, 99', password: protect('') }, { unknown: ['3–x', '99'] }],
    ['no scene named', { which: 'some', selection: ' ; , ' }, { unknown: [] }],
    ['a password problem', { password: protect('kurz') }, { password: 'short' }],
    ['a blank watermark is left out', { watermark: '   ' }, { copy: { sceneNumbers: true, revisionColors: false } }],
  ])('%s', (_name, change, expected) => {
    expect(checkPdfExportChoice(choice(change), scenes)).toEqual(expected);
  });
});
