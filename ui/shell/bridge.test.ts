import { describe, expect, it } from 'vitest';
import { desktopBridge } from './bridge';
import { FakeHost } from './testing/fakeBridge';

describe('desktop bridge', () => {
  it.each<[string, unknown]>([
    ['no global', undefined],
    ['a global without the desktop mark', { invoke: async () => null, listen: async () => () => undefined }],
    ['a global marked with a text', { isDesktopHost: 'true', invoke: async () => null, listen: async () => () => undefined }],
    ['a global without listen', { isDesktopHost: true, invoke: async () => null }],
  ])('is absent with %s', (_name, global) => {
    expect(desktopBridge({ __QUILLHAVEN__: global as never })).toBeNull();
    expect(desktopBridge(undefined)).toBeNull();
  });

  it('addresses the main window through the window plugin', async () => {
    const host = new FakeHost();
    for (const command of ['show', 'set_focus', 'set_theme', 'set_title', 'destroy']) host.reply(`plugin:window|${command}`, null);
    const bridge = desktopBridge({ __QUILLHAVEN__: host });
    expect(bridge).not.toBeNull();
    await bridge?.window.show();
    await bridge?.window.setTheme(null);
    await bridge?.window.setTitle('Nachtzug – Quillhaven');
    await bridge?.window.destroy();
    expect(host.calls).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'main' } },
      { cmd: 'plugin:window|set_theme', args: { label: 'main', value: null } },
      { cmd: 'plugin:window|set_title', args: { label: 'main', value: 'Nachtzug – Quillhaven' } },
      { cmd: 'plugin:window|destroy', args: { label: 'main' } },
    ]);
  });

  it('sends an empty argument object to a command called without arguments', async () => {
    const host = new FakeHost().reply('app_info', null);
    await desktopBridge({ __QUILLHAVEN__: host })?.invoke('app_info');
    expect(host.calls).toEqual([{ cmd: 'app_info', args: {} }]);
  });
});
