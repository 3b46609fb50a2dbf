import { afterEach, describe, expect, it, vi } from 'vitest';
import { StorageError } from './errors';
import { createPlatformAdapter, onlyWebLinksMessage, readUpdateReply } from './platformAdapter';
import { fakeBridge } from './testing/fakeBridge';

function setup() {
  const { host, bridge } = fakeBridge();
  const log = { warn: vi.fn(), error: vi.fn() };
  host.reply('plugin:window|destroy', null);
  return { host, log, platform: createPlatformAdapter(bridge, log) };
}

const flushMicrotasks = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('shell adapter: window', () => {
  it('shows the main window, then focuses it', async () => {
    const { host, platform } = setup();
    host.reply('plugin:window|show', null).reply('plugin:window|set_focus', null);
    await platform.showMainWindow();
    expect(host.calls).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'main' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'main' } },
    ]);
  });

  it.each([['light'], ['dark'], [null]] as const)('sets the native theme %s', async (theme) => {
    const { host, platform } = setup();
    host.reply('plugin:window|set_theme', null);
    await platform.setNativeTheme(theme);
    expect(host.calls).toEqual([{ cmd: 'plugin:window|set_theme', args: { label: 'main', value: theme } }]);
  });
});

describe('shell adapter: file dialogs', () => {
  const type = { name: 'Fountain', extensions: ['fountain'] };

  it.each<[string, unknown, unknown]>([
    ['saved with a file name', { saved: true, fileName: 'a.fountain' }, { saved: true, fileName: 'a.fountain' }],
    ['saved with a null file name', { saved: true, fileName: null }, { saved: false }],
    ['not saved', { saved: false, fileName: null }, { saved: false }],
  ])('saveFile answers a reply %s', async (_name, reply, expected) => {
    const { host, platform } = setup();
    host.reply('file_save', reply);
    const outcome = await platform.saveFile({ title: 'Export', suggestedName: 'a.fountain', type, data: Uint8Array.of(104, 105) });
    expect(outcome).toEqual(expected);
    expect(host.calls[0]).toEqual({
      cmd: 'file_save',
      args: { input: { title: 'Export', suggestedName: 'a.fountain', filter: type, data: 'aGk=' } },
    });
  });

  it('openFile answers null when nothing was chosen and bytes otherwise', async () => {
    const { host, platform } = setup();
    host.reply('file_open', null);
    expect(await platform.openFile({ title: 'Import', types: [type] })).toBeNull();
    host.reply('file_open', { fileName: 'a.fdx', data: 'aGk=' });
    expect(await platform.openFile({ title: 'Import', types: [type] })).toEqual({ fileName: 'a.fdx', data: Uint8Array.of(104, 105) });
    expect(host.calls[0]?.args).toEqual({ input: { title: 'Import', filters: [type] } });
  });

  it('refuses a file_open reply without a file name', async () => {
    const { host, platform } = setup();
    host.reply('file_open', { data: 'aGk=' });
    await expect(platform.openFile({ title: 'Import', types: [type] })).rejects.toMatchObject({
      code: 'internal',
      message: 'Unerwartete Antwort von file_open.',
    });
  });
});

describe('shell adapter: updates', () => {
  it.each<[string, unknown, unknown]>([
    ['null', null, null],
    ['a full reply', { version: '0.7.0', notes: 'Neu', required: true }, { version: '0.7.0', notes: 'Neu', required: true }],
    ['empty notes and required "yes"', { version: '0.7.0', notes: '', required: 'yes' }, { version: '0.7.0', notes: null, required: false }],
    ['missing notes and required', { version: '0.7.0' }, { version: '0.7.0', notes: null, required: false }],
  ])('reads an update reply of %s', (_name, reply, expected) => {
    expect(readUpdateReply(reply)).toEqual(expected);
  });

  it('answers null and logs the warning for a version that is no text', async () => {
    const { host, log, platform } = setup();
    host.reply('update_check', { version: 7, notes: null, required: false });
    expect(await platform.checkForUpdate()).toBeNull();
    expect(log.warn).toHaveBeenCalledWith('Update check failed.', expect.any(Error));
  });

  it('answers null when the check itself fails', async () => {
    const { host, log, platform } = setup();
    host.fail('update_check', { code: 'internal', message: 'Updater: kaputt' });
    expect(await platform.checkForUpdate()).toBeNull();
    expect(log.warn).toHaveBeenCalledTimes(1);
  });

  it('installUpdate passes each progress payload on while the download runs, then stops listening', async () => {
    const { host, platform } = setup();
    host.on('update_install', async () => {
      expect(host.listenerCount('update://progress')).toBe(1);
      host.emit('update://progress', { downloaded: 10, total: 20 });
      host.emit('update://progress', { downloaded: 20, total: 20 });
      return null;
    });
    const progress: unknown[] = [];
    await platform.installUpdate((payload) => progress.push(payload));
    expect(progress).toEqual([{ downloaded: 10, total: 20 }, { downloaded: 20, total: 20 }]);
    expect(host.listenerCount('update://progress')).toBe(0);
  });

  it.each<[string, unknown, string, string]>([
    [
      'a network failure keeps the back end message',
      { code: 'network', message: 'Das Update ließ sich nicht installieren: signature mismatch' },
      'internal',
      'Das Update ließ sich nicht installieren: signature mismatch',
    ],
    ['nothing remembered', { code: 'not_found', message: 'Es ist kein Update geladen.' }, 'not_found', 'Es ist kein Update geladen.'],
    ['an unknown code', { code: 'rate_limited', message: 'x' }, 'internal', 'Unbekannter Fehler'],
  ])('installUpdate: %s', async (_name, failure, code, message) => {
    const { host, platform } = setup();
    host.fail('update_install', failure);
    const rejection = platform.installUpdate(() => undefined);
    await expect(rejection).rejects.toBeInstanceOf(StorageError);
    await expect(rejection).rejects.toMatchObject({ code, message });
    expect(host.listenerCount('update://progress')).toBe(0);
  });
});

describe('shell adapter: links', () => {
  it('opens a normalised web address through the opener plugin', async () => {
    const { host, platform } = setup();
    host.reply('plugin:opener|open_url', null);
    await platform.openLink('example.org/hilfe');
    expect(host.calls).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: 'https://example.org/hilfe' } }]);
  });

  it.each(['mailto:a@example.org', 'https://a b.org', 'https://user:pw@example.org'])(
    'refuses %s without calling anything',
    async (address) => {
      const { host, platform } = setup();
      await expect(platform.openLink(address)).rejects.toThrow(onlyWebLinksMessage);
      expect(host.calls).toEqual([]);
    },
  );

  it('passes a failure of the opener on unchanged', async () => {
    const { host, platform } = setup();
    host.fail('plugin:opener|open_url', 'Not allowed to open url https://example.org/');
    await expect(platform.openLink('https://example.org/')).rejects.toBe('Not allowed to open url https://example.org/');
  });
});

describe('shell adapter: close requests', () => {
  afterEach(() => vi.useRealTimers());

  async function registered(handler: () => Promise<'close' | 'keep'>, onTimeout?: () => void) {
    const context = setup();
    const unregister = context.platform.onCloseRequested(handler, { onTimeout });
    await flushMicrotasks();
    return { ...context, unregister };
  }

  it('destroys the window when the handler answers close', async () => {
    const { host } = await registered(async () => 'close');
    host.emit('window://close-requested', null);
    await flushMicrotasks();
    expect(host.commandsCalled()).toEqual(['plugin:window|destroy']);
  });

  it.each<[string, () => Promise<'close' | 'keep'>]>([
    ['answers keep', async () => 'keep'],
    ['fails', async () => Promise.reject(new Error('flush failed'))],
  ])('keeps the window when the handler %s', async (_name, handler) => {
    const { host } = await registered(handler);
    host.emit('window://close-requested', null);
    await flushMicrotasks();
    expect(host.commandsCalled()).toEqual([]);
  });

  it('keeps the window and reports the time-out when the handler hangs for 8000 ms', async () => {
    vi.useFakeTimers();
    const onTimeout = vi.fn();
    const context = setup();
    context.platform.onCloseRequested(() => new Promise(() => undefined), { onTimeout });
    await vi.advanceTimersByTimeAsync(0);
    context.host.emit('window://close-requested', null);
    await vi.advanceTimersByTimeAsync(7999);
    expect(onTimeout).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onTimeout).toHaveBeenCalledTimes(1);
    expect(context.host.commandsCalled()).toEqual([]);
  });

  it('removes a registration that was cancelled before it completed', async () => {
    const { host, platform } = setup();
    let open!: () => void;
    host.listenGate = new Promise((resolve) => (open = resolve));
    const unregister = platform.onCloseRequested(async () => 'close');
    unregister();
    open();
    await flushMicrotasks();
    expect(host.listenerCount('window://close-requested')).toBe(0);
  });

  it('stops answering once unregistered', async () => {
    const { host, unregister } = await registered(async () => 'close');
    expect(host.listenerCount('window://close-requested')).toBe(1);
    unregister();
    expect(host.listenerCount('window://close-requested')).toBe(0);
  });
});
