// @vitest-environment jsdom
import { NodeSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lines, testEditor, typeText, press } from '../testing/harness';
import { elementAt, elementCount, elementPos, forEachElement } from '../schema/elements';
import { imageFieldsOf } from '../schema/queries';
import { dropProjectImages, seedImage } from '../../documents/imageCache';
import { insertImages, selectionTarget, updateImage } from './commands';
import { createImageInsertion, createImageNoticeStore } from './insertion';
import { ImageError, type ImageSurface } from './intake';

const asset = (digit: string) => digit.repeat(64);
const image = (id: string, attrs: Record<string, unknown> = {}) => ['image', '', { id, asset: asset('a'), pixelWidth: 800, pixelHeight: 600, width: 50, ...attrs }] as const;

// jsdom has no object URLs.
URL.createObjectURL ??= () => `blob:test/${Math.random()}`;
URL.revokeObjectURL ??= () => undefined;
afterEach(() => dropProjectImages('p'));

const selectImage = (editor: ReturnType<typeof testEditor>, index: number) =>
  editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, elementPos(editor.state.doc, index))));

describe('script images: reading the element', () => {
  it.each([
    [{ width: 60 }, { width: 50 }],
    [{ width: 70 }, { width: 75 }],
    [{ width: 62.5 }, { width: 50 }],
    [{ width: 'wide' }, { width: 50 }],
    [{ width: 100 }, { width: 100 }],
    [{ pixelWidth: 0 }, { pixelWidth: 1600, pixelHeight: 1200 }],
    [{ pixelHeight: 100001 }, { pixelWidth: 1600, pixelHeight: 1200 }],
    [{ caption: '  two\n  lines ' }, { caption: 'two lines' }],
  ])('stored %j reads as %j', (attrs, expected) => {
    const editor = testEditor([['action', 'x'], [...image('i', attrs)] as never]);
    expect(imageFieldsOf(elementAt(editor.state.doc, 1))).toMatchObject(expected);
  });

  it.each([
    // The letter profile's image width is 60 columns and its page 55 lines.
    ['an 800 × 600 picture at 50 % (30 columns, 13.5 lines)', 14, { pixelWidth: 800, pixelHeight: 600, width: 50 }],
    ['a tall 1000 × 5000 picture at 100 %, shrunk to one page less its caption', 54, { pixelWidth: 1000, pixelHeight: 5000, width: 100, caption: 'A map' }],
  ])('%s is drawn %i lines high', (_, rows, attrs) => {
    const editor = testEditor([['action', 'x'], [...image('i', attrs)] as never]);
    const area = editor.view.dom.querySelector<HTMLElement>('[data-id="i"] .qh-image-area')!;
    expect(area.style.height).toBe(`${rows * 1.2}em`);
  });

  it('an element without image data is a placeholder without controls; the caption is text, not markup', () => {
    const editor = testEditor([['action', 'x'], [...image('bad', { asset: 'nope' })] as never, [...image('ok', { caption: '<b>Plan</b>' })] as never]);
    selectImage(editor, 1);
    const bad = editor.view.dom.querySelector('[data-id="bad"]')!;
    expect(bad.classList.contains('qh-image-missing')).toBe(true);
    expect(bad.querySelector('.qh-image-controls')).toBeNull();
    selectImage(editor, 2);
    const ok = editor.view.dom.querySelector('[data-id="ok"]')!;
    expect(ok.querySelector('.qh-image-caption')!.textContent).toBe('<b>Plan</b>');
    expect(ok.querySelector('b')).toBeNull();
    expect(ok.querySelector('.qh-image-controls')).not.toBeNull();
  });

  it('shows the cached picture of the project', () => {
    seedImage('p', asset('a'), { mime: 'image/png', data: Uint8Array.of(1) });
    const editor = testEditor([['action', 'x'], [...image('i')] as never], { images: { projectId: () => 'p', storage: { loadAsset: vi.fn() } } });
    expect(editor.view.dom.querySelector<HTMLImageElement>('[data-id="i"] img')?.src).toMatch(/^blob:/);
  });
});

describe('script images: editing', () => {
  it('inserts three pictures after the heading, in order, and selects the third', () => {
    const editor = testEditor([['scene_heading', 'INT. HOUSE - DAY', { id: 'h' }], ['action', 'Rain.']]);
    const prepared = ['1', '2', '3'].map((d) => ({ asset: asset(d), pixelWidth: 10, pixelHeight: 10, width: 50 }));
    expect(insertImages(prepared, { elementId: 'h', side: 'after' })(editor.state, editor.view.dispatch)).toBe(true);
    const assets = [] as unknown[];
    forEachElement(editor.state.doc, (node) => assets.push(node.attrs.asset ?? node.type.name));
    expect(assets).toEqual(['scene_heading', asset('1'), asset('2'), asset('3'), 'action']);
    expect((editor.state.selection as NodeSelection).node.attrs.asset).toBe(asset('3'));
  });

  it.each([
    ['[', 'an empty element', [['action', '|']], { elementId: 'e0', side: 'before' }],
    ['the very start', 'Rain.', [['action', '|Rain.']], { elementId: 'e0', side: 'before' }],
    ['inside', 'Rain.', [['action', 'Ra|in.']], { elementId: 'e0', side: 'after' }],
  ] as const)('the selection target at %s', (_, _text, content, target) => {
    const editor = testEditor(content as never);
    expect(selectionTarget(editor.state)).toEqual(target);
  });

  it('typing a letter on a selected image starts the next element after it with that letter', () => {
    const editor = testEditor([['action', 'x'], [...image('i')] as never]);
    selectImage(editor, 1);
    typeText(editor, 'S');
    expect(lines(editor)).toEqual([
      ['action', 'x'],
      ['image', ''],
      ['action', 'S|'],
    ]);
  });

  it('Enter continues after the image; Mod-Enter puts a page break after it; without edit rights both are swallowed', () => {
    const editor = testEditor([['action', 'x'], [...image('i')] as never]);
    selectImage(editor, 1);
    press(editor, 'Mod-Enter');
    expect(lines(editor).map(([type]) => type)).toEqual(['action', 'image', 'page_break', 'action']);
    const locked = testEditor([['action', 'x'], [...image('i')] as never], { canEdit: () => false });
    selectImage(locked, 1);
    expect(press(locked, 'Enter')).toBe(true);
    typeText(locked, 'S');
    expect(lines(locked).map(([type]) => type)).toEqual(['action', 'image']);
  });

  it('width and caption changes write only what differs; other nodes refuse', () => {
    const editor = testEditor([['action', 'x'], [...image('i')] as never]);
    const pos = elementPos(editor.state.doc, 1);
    const dispatch = vi.fn(editor.view.dispatch);
    expect(updateImage(pos, { width: 70, caption: 'Plan' })(editor.state, dispatch)).toBe(true);
    expect(imageFieldsOf(elementAt(editor.state.doc, 1))).toMatchObject({ width: 75, caption: 'Plan' });
    dispatch.mockClear();
    expect(updateImage(pos, { width: 75 })(editor.state, dispatch)).toBe(true);
    expect(dispatch).not.toHaveBeenCalled();
    expect(updateImage(elementPos(editor.state.doc, 0), { width: 25 })(editor.state, dispatch)).toBe(false);
  });
});

describe('script images: dropped and pasted files', () => {
  const file = (name: string, type: string) => ({ name, type }) as File;
  const drop = (editor: ReturnType<typeof testEditor>, files: File[], moved = false) => {
    const event = { dataTransfer: { files }, clientX: 0, clientY: 0, preventDefault: vi.fn() } as unknown as DragEvent;
    return editor.view.someProp('handleDrop', (handler) => handler(editor.view, event, editor.state.doc.slice(0), moved)) ?? false;
  };
  const paste = (editor: ReturnType<typeof testEditor>, files: File[], text: string) => {
    const event = { clipboardData: { files, getData: (type: string) => (type === 'text/plain' ? text : '') }, preventDefault: vi.fn() } as unknown as ClipboardEvent;
    return editor.view.someProp('handlePaste', (handler) => handler(editor.view, event, editor.state.doc.slice(0))) ?? false;
  };

  it.each([
    ['a PDF alone is not taken', [file('a.pdf', 'application/pdf')], false, []],
    ['a PDF and a PNG: only the PNG', [file('a.pdf', 'application/pdf'), file('b.png', 'image/png')], true, ['b.png']],
    ['three pictures, in order', [file('1.png', 'image/png'), file('2.jpg', 'image/jpeg'), file('3.webp', 'image/webp')], true, ['1.png', '2.jpg', '3.webp']],
  ])('dropping: %s', (_, files, taken, passed) => {
    const onFiles = vi.fn();
    const editor = testEditor([['action', 'Rain.|', { id: 'a' }]], { images: { onFiles } });
    expect(drop(editor, files)).toBe(taken);
    expect(onFiles.mock.calls.map(([given]) => (given as File[]).map((f) => f.name))).toEqual(passed.length > 0 ? [passed] : []);
  });

  it('a move inside the editor is no file drop; without edit rights files are swallowed', () => {
    const onFiles = vi.fn();
    const editor = testEditor([['action', 'Rain.|']], { images: { onFiles } });
    expect(drop(editor, [file('b.png', 'image/png')], true)).toBe(false);
    const readOnly = testEditor([['action', 'Rain.|']], { images: { onFiles }, canEdit: () => false });
    expect(drop(readOnly, [file('b.png', 'image/png')])).toBe(true);
    expect(paste(readOnly, [file('b.png', 'image/png')], '')).toBe(true);
    expect(onFiles).not.toHaveBeenCalled();
  });

  it('a pasted picture goes to the selection’s target, unless the clipboard also has text', () => {
    const onFiles = vi.fn();
    const editor = testEditor([['action', 'Ra|in.', { id: 'a' }]], { images: { onFiles } });
    expect(paste(editor, [file('b.png', 'image/png')], 'Rain from the web')).toBe(false);
    expect(paste(editor, [file('b.png', 'image/png')], '')).toBe(true);
    expect(onFiles.mock.calls[0]![1]).toEqual({ elementId: 'a', side: 'after' });
  });
});

describe('script images: taking files in', () => {
  const surface = (fail?: Error): ImageSurface => ({
    decode: async () => {
      if (fail) throw fail;
      return { width: 400, height: 300, close: () => undefined } as ImageBitmap;
    },
    canvas: () =>
      ({
        getContext: () => ({ drawImage: () => undefined, getImageData: () => ({ data: new Uint8ClampedArray(4).fill(255) }) }),
        // jsdom's blobs cannot be read back.
        convertToBlob: async ({ type }: { type: string }) => ({ type, arrayBuffer: async () => Uint8Array.of(0xff, 0xd8, 0xff).buffer }),
      }) as unknown as OffscreenCanvas,
  });

  it('stores each file, inserts the stored ones, and keeps the last failure as the notice', async () => {
    const editor = testEditor([['action', 'Rain.|', { id: 'a' }]]);
    const putAsset = vi.fn().mockResolvedValueOnce(asset('b')).mockRejectedValueOnce(new Error('refused'));
    const notice = createImageNoticeStore();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const insertion = createImageInsertion({
      editor: () => editor,
      projectId: 'p',
      storage: { putAsset },
      platform: { openFile: vi.fn() },
      canEdit: () => true,
      notice,
      pickTexts: () => ({ title: 't', fileType: 'f' }),
      surface: surface(),
    });
    const pending = insertion.onFiles([new Blob(['x']), new Blob(['y']), { size: 41_943_041 } as Blob], { elementId: 'a', side: 'after' });
    expect(notice.getState().notice).toBe('working');
    await pending;
    expect(logged.mock.calls).toEqual([['A picture could not be stored.', new Error('refused')]]);
    expect(notice.getState().notice).toBe('too_large');
    expect(elementCount(editor.state.doc)).toBe(2);
    expect(imageFieldsOf(elementAt(editor.state.doc, 1))).toEqual({ asset: asset('b'), pixelWidth: 400, pixelHeight: 300, width: 50 });
    expect(putAsset).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an unreadable file', new ImageError('unreadable'), 'unreadable'],
  ])('%s gives its notice and inserts nothing', async (_, error, expected) => {
    const editor = testEditor([['action', 'Rain.|']]);
    const notice = createImageNoticeStore();
    const insertion = createImageInsertion({
      editor: () => editor,
      projectId: 'p',
      storage: { putAsset: vi.fn() },
      platform: { openFile: vi.fn() },
      canEdit: () => true,
      notice,
      pickTexts: () => ({ title: 't', fileType: 'f' }),
      surface: surface(error),
    });
    await insertion.onFiles([new Blob(['x'])], { side: 'after' });
    expect(notice.getState().notice).toBe(expected);
    expect(elementCount(editor.state.doc)).toBe(1);
  });
});
