import * as Y from 'yjs';
import { describe, expect, it, vi } from 'vitest';
import { exportPrintDocument } from '../export/printed';
import { pdfInfo, run, writeTemp } from '../export/testing/pdfTools';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import { textsToReport } from './textsExport';
import { addText, deleteText, newTextName, observeTexts, readTexts, textBody, textsMapName, updateText } from './textsStore';

describe('project texts', () => {
  it('adds at most 200 texts, refuses a taken id, and sorts by creation then id', () => {
    const doc = new Y.Doc();
    for (let i = 0; i < 200; i++) expect(addText(doc, `t${String(i).padStart(3, '0')}`, 'x', 'notes', `2026-01-01T00:00:${String(i % 60).padStart(2, '0')}Z`)).toBe(true);
    expect(addText(doc, 'extra', 'x', 'notes', '2026')).toBe(false);
    const fresh = new Y.Doc();
    addText(fresh, 'b', 'B', 'expose', '2026-02');
    addText(fresh, 'a', 'A', 'expose', '2026-02');
    addText(fresh, 'c', 'C', 'expose', '2026-01');
    expect(addText(fresh, 'a', 'again', 'notes', '2027')).toBe(false);
    expect(readTexts(fresh).map((text) => text.id)).toEqual(['c', 'a', 'b']);
    expect(readTexts(doc)).toHaveLength(200);
  });

  it('reads unknown kinds as other, cuts names, and ignores entries that are no maps', () => {
    const doc = new Y.Doc();
    const entry = new Y.Map<unknown>();
    doc.getMap(textsMapName).set('x', entry);
    entry.set('kind', 'draft');
    entry.set('name', 'n'.repeat(250));
    entry.set('created', 'c'.repeat(50));
    doc.getMap(textsMapName).set('y', 'nonsense');
    expect(readTexts(doc)).toEqual([{ id: 'x', name: 'n'.repeat(200), kind: 'other', created: 'c'.repeat(40) }]);
    expect(textBody(doc, 'x')).toBeInstanceOf(Y.XmlFragment);
    expect(textBody(doc, 'y')).toBeNull();
  });

  it('names a new text by the count of its kind', () => {
    const doc = new Y.Doc();
    const name = () => newTextName(readTexts(doc), 'notes', 'Notizen');
    addText(doc, 'a', name(), 'notes', '1');
    addText(doc, 'b', name(), 'notes', '2');
    expect(readTexts(doc).map((text) => text.name)).toEqual(['Notizen', 'Notizen 2']);
    deleteText(doc, 'a');
    expect(name()).toBe('Notizen 2');
  });

  it('reports field changes but not typing in a body', () => {
    const doc = new Y.Doc();
    addText(doc, 'a', 'A', 'expose', '1');
    const seen = vi.fn();
    observeTexts(doc, seen);
    const paragraph = new Y.XmlElement('paragraph');
    textBody(doc, 'a')!.insert(0, [paragraph]);
    paragraph.insert(0, [new Y.XmlText('Hallo')]);
    expect(seen).not.toHaveBeenCalled();
    updateText(doc, 'a', { name: 'B', kind: 'treatment' });
    updateText(doc, 'a', { name: 'B' });
    expect(seen).toHaveBeenCalledTimes(1);
    expect(readTexts(doc)[0]).toMatchObject({ name: 'B', kind: 'treatment' });
  });

  it('prints a text as a portrait document', async () => {
    const save = vi.fn<(request: SaveFileRequest) => Promise<SaveFileOutcome>>(async () => ({ saved: true, fileName: 'x.pdf' }));
    const doc = {
      type: 'doc',
      content: [
        { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'Erster Akt' }] },
        { type: 'paragraph', content: [{ type: 'text', text: 'Ana kommt nach Hause.', marks: [{ type: 'bold' }] }] },
        { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Regen' }] }] }] },
      ],
    };
    await exportPrintDocument(textsToReport('Exposé', 'Die Reise · Stand 1. Jan. 2026', doc), 'portrait', {
      formatProfile: 'screenplay-a4',
      name: 'Die Reise – Exposé',
      language: 'de',
      pageLabel: (page, pages) => `Seite ${page} von ${pages}`,
      platform: { saveFile: save },
      dialogTitle: 'Exportieren',
      typeName: 'PDF-Dokument',
    });
    const [request] = save.mock.calls[0]!;
    expect(request.suggestedName).toBe('Die Reise – Exposé.pdf');
    const path = writeTemp(request.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    expect(pdfInfo(path)['Page size']).toBe('595.44 x 841.68 pts (A4)');
    const text = run('pdftotext', ['-layout', path, '-']).stdout;
    for (const expected of ['EXPOSÉ', 'ERSTER AKT', 'Ana kommt nach Hause.', 'Regen', 'Seite 1 von 1']) expect(text).toContain(expected);
  });
});
