// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { emptyIndex } from '../../screenplay/sceneIndex';
import { paletteTable } from '../../palette/groups';
import '../../app/palette';
import { hostAwayTimerMs, type TableReadStore } from './tableReadStore';
import { TableReadBar, TableReadDialog } from './TableRead';
import { ada, bea, moveTo, reading, room } from './testing/room';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

const cues = ['ANNA', 'BEN'];

async function mount(tableRead: TableReadStore, language: 'de' | 'en' = 'de') {
  const harness = await frameHarness({ language });
  const index = { ...emptyIndex(), characters: cues.map((name) => ({ name })) };
  const session = { documentId: 'script-1', store: createStore(() => ({ index, meta: { language: 'de' } })), tableRead };
  harness.stores.workspace.setState({ projectId: 'p1', view: 'script' });
  harness.stores.workspace.getState().registerSession(session as never);
  view = await render(harness.wrap(
    <>
      <TableReadBar />
      <TableReadDialog />
    </>,
  ));
  await settle();
  return { harness, bar: () => document.querySelector('[data-testid="table-read-bar"]')?.textContent ?? null, text: () => document.body.textContent ?? '' };
}

const buttons = () => [...document.querySelectorAll('button')].map((node) => node.textContent || node.getAttribute('aria-label'));
const button = (text: string, scope: ParentNode = document) =>
  [...scope.querySelectorAll('button')].find((node) => node.textContent === text || node.getAttribute('aria-label') === text) as HTMLButtonElement | undefined;
const press = async (text: string, scope: ParentNode = document) => {
  const node = button(text, scope);
  expect(node, text).toBeTruthy();
  await act(async () => node!.click());
  await settle();
};

describe('the table read bar', () => {
  it('invites a member with their roles, and shows nothing once hidden', async () => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA' });
    const b = world.peer({ user: bea, session: 'sessionB' });
    a.state().start('start', new Map([['BEN', bea], ['ZORA', bea]]));
    const page = await mount(b.store);
    expect(page.bar()).toContain('Ada leitet eine Lesung. Du liest BEN, ZORA.');
    expect(buttons()).toEqual(['Teilnehmen', 'Hinweis ausblenden']);
    await press('Hinweis ausblenden');
    expect(page.bar()).toBeNull();
  });

  it('shows a missing host, and who may take over', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { a, b, r } = reading();
    b.state().leave();
    r.state().leave();
    a.cut();
    vi.advanceTimersByTime(hostAwayTimerMs);
    const page = await mount(r.store);
    expect(page.bar()).toContain('Ada ist nicht mehr da.');
    expect(page.bar()).toContain('Übernehmen kann, wer im Projekt schreiben darf.');
    expect(buttons()).not.toContain('Übernehmen');
  });

  it("gives the host the controls and a member their turn with Weiter and the keys", async () => {
    const { a, b } = reading();
    const host = await mount(a.store);
    expect(buttons()).toEqual(expect.arrayContaining(['Lesung anhalten', 'Voriges Element', 'Nächstes Element', 'Beenden', 'Rollen …']));
    expect(host.bar()).toContain('Erzählstimme');
    await act(async () => moveTo(a, 'd1'));
    expect(host.bar()).toContain('ANNA · Bea liest');
    await view!.unmount();

    const member = await mount(b.store);
    expect(member.bar()).toContain('Du bist dran: ANNA');
    expect(member.bar()).toContain('Leertaste oder Eingabe');
    expect(member.bar()).toContain('Leitung: Ada');
    a.cut();
    await press('Weiter');
    expect(button('Weiter gesagt')?.disabled).toBe(true);
    expect(member.bar()).not.toContain('Leertaste oder Eingabe');
  });

  it('passes the turn on with Space outside anything interactive only', async () => {
    const { a, b } = reading();
    moveTo(a, 'd1');
    await mount(b.store);
    const input = document.createElement('input');
    document.body.append(input);
    const space = (target: EventTarget) => {
      const event = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
      act(() => void target.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(space(input)).toBe(false);
    expect(a.state().reading?.position).toBe('d1');
    expect(space(document.body)).toBe(true);
    expect(a.state().reading?.position).toBe('d2');
    input.remove();
  });

  it.each([
    ['paused', (store: TableReadStore) => store.getState().togglePause(), 'Erzählstimme · angehalten'],
    ['without a voice', (store: TableReadStore) => store.getState().next(), 'Auf diesem Gerät ist keine Stimme zum Vorlesen installiert.'],
  ])('shows the state %s', async (_name, change, text) => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', voices: false });
    a.state().start('start', new Map());
    const page = await mount(a.store);
    await act(async () => change(a.store));
    expect(page.bar()).toContain(text);
  });

  it('shows an engine failure and a lost position as the status', async () => {
    const { world, a } = reading();
    const page = await mount(a.store);
    await act(async () => a.speech.spoken[0]!.callbacks.onError('synthesis-failed'));
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Die Stimme auf diesem Gerät ist abgebrochen.');
    await act(async () => a.state().next());
    world.edit((steps) => steps.filter((step) => step.elementId !== 'a'));
    await act(async () => a.state().assign('BEN', 'voice'));
    expect(page.bar()).toContain('Diese Stelle gibt es nicht mehr im Drehbuch.');
  });

  it('shows the end and closes', async () => {
    const { a, b } = reading();
    const page = await mount(b.store);
    await act(async () => a.state().stop());
    expect(page.bar()).toContain('Die Lesung ist zu Ende.');
    await press('Schließen');
    expect(page.bar()).toBeNull();
  });

  it("shows a host's name as text", async () => {
    const world = room();
    const a = world.peer({ user: { id: 'u-x', name: '<img src=x onerror=alert(1)>' }, session: 'sessionX' });
    const b = world.peer({ user: bea, session: 'sessionB' });
    a.state().start('start', new Map());
    const page = await mount(b.store);
    expect(page.bar()).toContain('<img src=x onerror=alert(1)> leitet eine Lesung.');
    expect(document.querySelector('img')).toBeNull();
  });
});

describe('the roles dialog', () => {
  it.each([
    ['outside a team', { team: () => false }, 'Eine Lesung mit Personen gibt es in Team-Projekten in der Cloud'],
    ['for a member who may not lead', { canLead: false }, 'Eine Lesung startet, wer im Projekt schreiben darf.'],
  ])('explains %s', async (_name, options, text) => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', ...options });
    a.state().setDialogOpen(true);
    const page = await mount(a.store);
    expect(page.text()).toContain(text);
    expect(button('Lesung starten')).toBeUndefined();
  });

  it('explains that the cloud is not connected', async () => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA' });
    a.state().attach(null);
    a.state().setDialogOpen(true);
    const page = await mount(a.store);
    expect(page.text()).toContain('Gerade besteht keine Verbindung zur Cloud. Für eine Lesung müssen alle verbunden sein.');
  });

  it('offers voices and present people per role and keeps the dialog when nothing is left to read', async () => {
    const world = room();
    const a = world.peer({ user: ada, session: 'sessionA', startIndex: 6 });
    world.peer({ user: bea, session: 'sessionB' });
    a.state().setDialogOpen(true);
    const page = await mount(a.store);
    expect(page.text()).toContain('Es geht kein Ton über das Netz');
    expect(page.text()).toContain('Szene am Cursor von vorn');
    await press('Lesung starten');
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Ab hier gibt es nichts zu lesen.');
    expect(page.text()).toContain('Lesung mit Personen');
    expect(a.doc.getMap('tableReads').size).toBe(0);
  });

  it('shows the running reading to a member with a way to join', async () => {
    const { world, a } = reading();
    const c = world.peer({ user: { id: 'u-cem', name: 'Cem' }, session: 'sessionC' });
    a.state().assign('ANNA', { id: 'u-gone', name: 'Gus' });
    c.state().setDialogOpen(true);
    const page = await mount(c.store);
    expect(page.text()).toContain('Ada leitet gerade eine Lesung dieses Drehbuchs.');
    expect(page.text()).toContain('Gus (nicht da)');
    await press('Teilnehmen', document.querySelector('[role="dialog"]')!);
    expect(c.state()).toMatchObject({ joined: true, dialogOpen: false });
  });
});

describe('the palette group', () => {
  it.each([
    ['the host', 'a', ['tableRead:open', 'tableRead:pause', 'tableRead:stop']],
    ['a member on their turn', 'b', ['tableRead:open', 'tableRead:next', 'tableRead:leave']],
    ['a member not joined', 'r', ['tableRead:open', 'tableRead:join']],
  ])('offers %s its entries', async (_name, who, ids) => {
    const { a, b, r } = reading();
    moveTo(a, 'd1');
    r.state().leave();
    const store = { a, b, r }[who as 'a' | 'b' | 'r']!.store;
    const { harness } = await mount(store);
    const group = paletteTable.tableRead!;
    const context = { stores: harness.stores, t: (key: string) => key, query: '', shortcut: () => '' } as never;
    expect(group.entries.flatMap((source) => source(context)).map((entry) => entry.id)).toEqual(ids);
  });
});

