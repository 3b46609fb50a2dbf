// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useWorkspaceStore } from '../documents/storeHooks';
import { frameHarness, render, settle, type Harness, type Rendered } from '../app/testSupport';
import type { SyncStatus } from '../documents/workspaceStore';
import type { ProjectStructure } from '../shell/records';
import { projectStructure } from '../shell/testing/records';
import { AccessBanner } from './AccessBanner';
import { tellRestored } from './restoredLines';
import { CloudError } from './cloudError';
import { createUnavailableCloud, type CloudService } from './cloudService';
import { ProjectCloudButton } from './ProjectCloudButton';
import type { CloudOverview, CloudTeam } from './records';
import { readCachedRole, readCachedTeam } from './roleCache';

const local = projectStructure('p1');
const linked: ProjectStructure = { ...local, cloudOwnerId: 'u1' };

const overviewWith = (teams: CloudTeam[], owned = 1, limit = 5): CloudOverview => ({ limit, owned, usedBytes: 0, quotaBytes: 10, projects: [], teams });

type FakeCloud = CloudService & { [K in 'overview' | 'upload' | 'moveToTeam' | 'remove' | 'unlink']: ReturnType<typeof vi.fn> };

function fakeCloud(overview: CloudOverview | null, calls: Partial<Record<'upload' | 'moveToTeam' | 'remove' | 'unlink', (...args: never[]) => Promise<unknown>>> = {}): FakeCloud {
  return {
    ...createUnavailableCloud(),
    available: true,
    overview: vi.fn(() => (overview === null ? Promise.reject(new CloudError('network', 'weg')) : Promise.resolve(overview))),
    upload: vi.fn(calls.upload ?? (async () => linked)),
    moveToTeam: vi.fn(calls.moveToTeam ?? (async () => undefined)),
    remove: vi.fn(calls.remove ?? (async () => local)),
    unlink: vi.fn(calls.unlink ?? (async () => local)),
  } as FakeCloud;
}

/** The cloud entry of the store's open project, as the folder shows it. */
function Entry() {
  const manifest = useWorkspaceStore((state) => state.manifest);
  return manifest ? <ProjectCloudButton structure={manifest} /> : null;
}

const views: Rendered[] = [];
afterEach(async () => {
  for (const view of views.splice(0)) await view.unmount();
  localStorage.clear();
  vi.restoreAllMocks();
});

type Open = { structure?: ProjectStructure; status?: SyncStatus | null; role?: string | null; teamId?: string | null; language?: 'de' | 'en' };

async function mount(cloud: CloudService, { structure = linked, status = null, role = null, teamId = null, language }: Open = {}): Promise<Harness> {
  const harness = await frameHarness({ cloud, language });
  harness.stores.workspace.setState({ projectId: structure.id, status: 'ready', manifest: structure, syncStatus: status, cloudRole: role, cloudTeamId: teamId });
  views.push(await render(harness.wrap(<Entry />)));
  await settle();
  return harness;
}

const press = async (node: Element | null | undefined) => {
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const button = (name: string) => [...document.querySelectorAll('button')].find((node) => node.textContent === name || node.getAttribute('aria-label') === name);
const dialog = () => document.querySelector('[role="dialog"], [role="alertdialog"]');
const alerts = () => [...document.querySelectorAll('[role="alert"]')].map((node) => node.textContent);
const statusButton = () => document.querySelector<HTMLElement>('button[data-tone]');
const panelTexts = () => [...(dialog()?.querySelectorAll('h2, p') ?? [])].map((node) => node.textContent);
const panelActions = () => [...(dialog()?.querySelectorAll('button') ?? [])].map((node) => node.textContent);
const escape = async () => {
  await act(async () => document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  await settle();
};

async function chooseOption(name: string) {
  await press(document.querySelector('[role="dialog"] button[aria-haspopup="listbox"]'));
  await press([...document.querySelectorAll('[role="option"]')].find((node) => node.textContent === name));
}

describe('the status menu', () => {
  it.each([
    [null, 'Verbindet …', 'up', 'calm', 'Die Verbindung zur Cloud wird aufgebaut.'],
    [{ state: 'syncing', pending: 1, quotaExceeded: false }, 'Gleicht ab …', 'up', 'calm', 'Änderungen werden mit deinen anderen Geräten abgeglichen.', 'Noch 1 Dokument'],
    [{ state: 'syncing', pending: 3, quotaExceeded: false }, 'Gleicht ab …', 'up', 'calm', 'Änderungen werden mit deinen anderen Geräten abgeglichen.', 'Noch 3 Dokumente'],
    [{ state: 'syncing', pending: 0, quotaExceeded: false }, 'Gleicht ab …', 'up', 'calm', 'Änderungen werden mit deinen anderen Geräten abgeglichen.'],
    [{ state: 'synced', pending: 0, quotaExceeded: false }, 'Abgeglichen', 'check', 'calm', 'Alles ist mit deinen anderen Geräten abgeglichen.'],
    [{ state: 'offline', pending: 2, quotaExceeded: false }, 'Offline', 'slash', 'warning', 'Keine Verbindung. Du arbeitest auf diesem Gerät weiter, abgeglichen wird, sobald die Verbindung wieder da ist.'],
    [{ state: 'readOnly', pending: 0, quotaExceeded: true }, 'Speicher voll', 'warning', 'warning', 'Der Speicherplatz deines Kontos ist voll. Änderungen bleiben auf diesem Gerät, bis wieder Platz ist.', 'Neue Bilder warten, bis wieder Platz in deinem Konto ist.'],
    [{ state: 'signedOut', pending: 0, quotaExceeded: false }, 'Nicht angemeldet', 'slash', 'warning', 'Deine Anmeldung auf diesem Gerät ist abgelaufen. Melde dich neu an, dann wird wieder abgeglichen.'],
    [{ state: 'denied', pending: 0, quotaExceeded: false }, 'Nicht mehr in der Cloud', 'warning', 'warning', 'Dieses Projekt ist nicht mehr in deiner Cloud. Auf diesem Gerät bleibt es erhalten.'],
    [{ state: 'otherAccount', pending: 0, quotaExceeded: false }, 'Anderes Konto', 'warning', 'warning', 'Dieses Projekt gehört zu einem anderen Konto. Auf diesem Gerät bleibt es erhalten.'],
  ] as const)('%j reads %s', async (status, label, icon, tone, explanation, ...lines) => {
    await mount(fakeCloud(overviewWith([])), { status });
    const trigger = statusButton()!;
    expect(trigger.getAttribute('aria-label')).toBe(`Cloud: ${label}`);
    expect([trigger.textContent, trigger.dataset.icon, trigger.dataset.tone]).toEqual([label, icon, tone]);
    await press(trigger);
    expect(dialog()?.getAttribute('aria-label')).toBe(`Cloud: ${label}`);
    expect(panelTexts()).toEqual([label, explanation, ...lines]);
  });

  it('offers moving and removal to a manager, keep-local to a writer, and renewal first when signed out', async () => {
    const teams: CloudTeam[] = [
      { id: 't1', name: 'Crew', role: 'admin' },
      { id: 't2', name: 'Andere', role: 'comment' },
    ];
    const harness = await mount(fakeCloud(overviewWith(teams)), { status: { state: 'synced', pending: 0, quotaExceeded: false }, role: 'admin', teamId: 't1' });
    await press(statusButton());
    // In the team now and no other target: the way back to the personal space is still offered.
    expect(panelActions()).toEqual(['In ein Team verschieben …', 'Aus der Cloud nehmen …']);

    await act(async () => harness.stores.workspace.setState({ cloudRole: 'write' }));
    expect(panelActions()).toEqual(['Nur auf diesem Gerät behalten']);

    const signIn = vi.fn(async () => undefined);
    await act(async () => harness.stores.account.setState({ signIn }));
    await act(async () => harness.stores.workspace.setState({ syncStatus: { state: 'signedOut', pending: 0, quotaExceeded: false }, cloudRole: 'owner', cloudTeamId: null }));
    // From the personal space the admin's team is a target again.
    expect(panelActions()).toEqual(['Neu anmelden', 'In ein Team verschieben …', 'Aus der Cloud nehmen …']);
    await press(button('Neu anmelden'));
    expect(signIn).toHaveBeenCalledTimes(1);
    expect(dialog()).toBeNull();
  });

  it('keeps the project on this device, and only logs when that fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let fail = true;
    const cloud = fakeCloud(overviewWith([]), {
      unlink: async () => {
        if (fail) throw new CloudError('network', 'weg');
        return local;
      },
    });
    await mount(cloud, { status: { state: 'denied', pending: 0, quotaExceeded: false } });
    await press(statusButton());
    await press(button('Nur auf diesem Gerät behalten'));
    expect(logged).toHaveBeenCalledWith('The project could not be kept on this device only.', expect.objectContaining({ code: 'network' }));
    expect(alerts()).toEqual([]);
    expect(statusButton()).not.toBeNull();

    fail = false;
    await press(statusButton());
    await press(button('Nur auf diesem Gerät behalten'));
    expect(cloud.unlink).toHaveBeenLastCalledWith('p1');
    expect(statusButton()).toBeNull();
    expect(button('In die Cloud')).toBeTruthy();
  });
});

describe('the upload dialog', () => {
  it('without an overview offers no team and no slot line, and names the default limit when refused', async () => {
    const cloud = fakeCloud(null, { upload: async () => Promise.reject(new CloudError('limit_reached', 'voll')) });
    await mount(cloud, { structure: local });
    await press(button('In die Cloud'));
    expect(dialog()?.querySelector('[aria-haspopup="listbox"]')).toBeNull();
    expect(panelTexts()).toEqual([
      'Projekt in die Cloud',
      'Das Projekt wird in deinem Quillhaven-Konto gespeichert und mit allen Geräten abgeglichen, auf denen du angemeldet bist. Es bleibt auch auf diesem Gerät und geht offline weiter.',
    ]);
    await press(dialog()?.querySelectorAll('button')[1]);
    expect(cloud.upload).toHaveBeenCalledWith('p1', null);
    expect(alerts()).toEqual(['In deinem Konto sind schon 5 Cloud-Projekte. Nimm eins aus der Cloud, um dieses hochzuladen.']);
    expect(dialog()).not.toBeNull();
  });

  it('at the limit refuses the personal space but uploads into a team where the user writes', async () => {
    const teams: CloudTeam[] = [
      { id: 't1', name: 'Crew', role: 'write' },
      { id: 't2', name: 'Leser', role: 'comment' },
    ];
    const cloud = fakeCloud(overviewWith(teams, 5, 5));
    const harness = await mount(cloud, { structure: local });
    await press(button('In die Cloud'));
    const confirm = () => dialog()!.querySelectorAll('button')[dialog()!.querySelectorAll('button').length - 1] as HTMLButtonElement;
    expect(panelTexts()).toContain('Cloud-Projekte in deinem Konto: 5 von 5.');
    expect(alerts()).toEqual(['In deinem Konto sind schon 5 Cloud-Projekte. Nimm eins aus der Cloud, um dieses hochzuladen.']);
    expect(confirm().disabled).toBe(true);

    await press(document.querySelector('[role="dialog"] button[aria-haspopup="listbox"]'));
    expect([...document.querySelectorAll('[role="option"]')].map((node) => node.textContent)).toEqual(['Mein Konto', 'Crew']);
    await press([...document.querySelectorAll('[role="option"]')].find((node) => node.textContent === 'Crew'));
    expect(alerts()).toEqual([]);
    expect(panelTexts()).not.toContain('Cloud-Projekte in deinem Konto: 5 von 5.');
    expect(panelTexts()).toContain(
      'Das Projekt kommt in das Team „Crew“. Alle Mitglieder sehen es, mit den Rechten ihrer Rolle. Es zählt zu den Cloud-Projekten des Team-Inhabers.',
    );
    await press(confirm());
    expect(cloud.upload).toHaveBeenCalledWith('p1', 't1');
    expect(readCachedRole('p1')).toBe('write');
    expect(harness.stores.workspace.getState().manifest?.cloudOwnerId).toBe('u1');
    expect(dialog()).toBeNull();
    expect(statusButton()?.getAttribute('aria-label')).toBe('Cloud: Verbindet …');
  });

  it('cannot be dismissed while busy and stays usable after a failure', async () => {
    let refuse: (error: unknown) => void = () => undefined;
    const cloud = fakeCloud(overviewWith([]), { upload: () => new Promise((_, reject) => (refuse = reject)) });
    await mount(cloud, { structure: local });
    await press(button('In die Cloud'));
    await press(dialog()?.querySelectorAll('button')[1]);
    const buttons = () => [...dialog()!.querySelectorAll('button')].map((node) => [node.textContent, node.disabled]);
    expect(buttons()).toEqual([
      ['Abbrechen', true],
      ['Wird hochgeladen …', true],
    ]);
    await escape();
    expect(dialog()).not.toBeNull();

    await act(async () => refuse(new CloudError('network', 'weg')));
    await settle();
    expect(alerts()).toEqual(['Der Quillhaven-Server ist gerade nicht erreichbar. Versuch es später noch einmal.']);
    expect(buttons()).toEqual([
      ['Abbrechen', false],
      ['In die Cloud', false],
    ]);
    await escape();
    expect(dialog()).toBeNull();
  });
});

describe('moving and removal', () => {
  const teams: CloudTeam[] = [
    { id: 't1', name: 'Crew', role: 'admin' },
    { id: 't2', name: 'Zweite', role: 'write' },
    { id: 't3', name: 'Leser', role: 'read' },
  ];

  it('moves a team project to the personal space and sets the new role and team at once', async () => {
    localStorage.setItem('quillhaven.cloudTeams', JSON.stringify({ p1: 't1' }));
    const cloud = fakeCloud(overviewWith(teams));
    const harness = await mount(cloud, { status: { state: 'synced', pending: 0, quotaExceeded: false }, role: 'admin', teamId: 't1' });
    await press(statusButton());
    await press(button('In ein Team verschieben …'));
    expect(panelTexts()).toContain(
      'Wohin soll „Nachtzug“? In einem Team sehen es alle Mitglieder, mit den Rechten ihrer Rolle. Es zählt dann zu den Cloud-Projekten des Team-Inhabers.',
    );
    await press(document.querySelector('[role="dialog"] button[aria-haspopup="listbox"]'));
    expect([...document.querySelectorAll('[role="option"]')].map((node) => node.textContent)).toEqual(['Mein Konto', 'Zweite']);
    await press([...document.querySelectorAll('[role="option"]')].find((node) => node.textContent === 'Mein Konto'));
    await press(button('Verschieben'));
    expect(cloud.moveToTeam).toHaveBeenCalledWith('p1', null);
    expect(harness.stores.workspace.getState()).toMatchObject({ cloudRole: 'owner', cloudTeamId: null });
    expect([readCachedRole('p1'), readCachedTeam('p1')]).toEqual([null, null]);
    expect(dialog()).toBeNull();

    // Back into a team: the personal space is no option now, the first target is chosen.
    await press(statusButton());
    await press(button('In ein Team verschieben …'));
    await chooseOption('Crew');
    await press(button('Verschieben'));
    expect(cloud.moveToTeam).toHaveBeenLastCalledWith('p1', 't1');
    expect(harness.stores.workspace.getState()).toMatchObject({ cloudRole: 'admin', cloudTeamId: 't1' });
    expect([readCachedRole('p1'), readCachedTeam('p1')]).toEqual(['admin', 't1']);
  });

  it('shows a refused move in the dialog and leaves the role as it was', async () => {
    const cloud = fakeCloud(overviewWith(teams), { moveToTeam: async () => Promise.reject(new CloudError('forbidden', 'nein')) });
    const harness = await mount(cloud, { status: { state: 'synced', pending: 0, quotaExceeded: false }, role: 'admin', teamId: 't1' });
    await press(statusButton());
    await press(button('In ein Team verschieben …'));
    await press(button('Verschieben'));
    expect(alerts()).toEqual(['Das darf deine Rolle in diesem Team nicht.']);
    expect(harness.stores.workspace.getState()).toMatchObject({ cloudRole: 'admin', cloudTeamId: 't1' });
    expect((button('Verschieben') as HTMLButtonElement).disabled).toBe(false);
  });

  it('takes the project out of the cloud after a failed first try', async () => {
    let attempts = 0;
    const cloud = fakeCloud(overviewWith([]), {
      remove: async () => {
        attempts += 1;
        if (attempts === 1) throw new CloudError('quota_exceeded', 'Kein Platz.');
        return local;
      },
    });
    const harness = await mount(cloud, { status: { state: 'synced', pending: 0, quotaExceeded: false } });
    await press(statusButton());
    await press(button('Aus der Cloud nehmen …'));
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();
    await press(button('Aus der Cloud nehmen'));
    expect(alerts()).toEqual(['Das hat nicht geklappt: Kein Platz.']);
    await press(button('Aus der Cloud nehmen'));
    expect(cloud.remove).toHaveBeenCalledWith('p1');
    expect(harness.stores.workspace.getState().manifest?.cloudOwnerId).toBeNull();
    expect(dialog()).toBeNull();
    expect(button('In die Cloud')).toBeTruthy();
  });

  it('shows nothing on a host without cloud', async () => {
    const harness = await frameHarness();
    harness.stores.workspace.setState({ projectId: 'p1', status: 'ready', manifest: linked });
    views.push(await render(harness.wrap(<Entry />)));
    expect(document.querySelector('button')).toBeNull();
  });
});

describe('the access line', () => {
  it.each([
    ['comment', 'Nur kommentieren: In diesem Team ist deine Rolle „Kommentieren“. Kommentare schreibst du wie gewohnt, Drehbuch und Projektdaten änderst du nicht.'],
    ['read', 'Nur lesen: In diesem Team ist deine Rolle „Lesen“. Du siehst alles, auch live, änderst aber nichts.'],
    ['write', null],
    ['admin', null],
    ['owner', null],
    [null, null],
  ])('for the role %s', async (role, text) => {
    const harness = await frameHarness();
    harness.stores.workspace.setState({ cloudRole: role });
    views.push(await render(harness.wrap(<AccessBanner />)));
    expect(document.querySelector('[role="status"]')?.textContent ?? null).toBe(text);
  });

  it("tells of deleted lines that stayed because someone else changed them, for the open project only, until closed", async () => {
    const harness = await frameHarness();
    harness.stores.workspace.setState({ projectId: 'p1', status: 'ready', cloudRole: 'write' });
    views.push(await render(harness.wrap(<AccessBanner />)));
    const notice = () => document.querySelector('[data-testid="restored-lines"]');
    await act(async () => tellRestored('p2', 1));
    expect(notice()).toBeNull();
    await act(async () => (tellRestored('p1', 1), tellRestored('p1', 2)));
    expect(notice()?.textContent).toBe('3 Zeilen, die du gelöscht hattest, hat inzwischen jemand anderes geändert: Sie bleiben stehen, mit den neuen Worten. Schließen');
    await act(async () => (notice()!.querySelector('button') as HTMLButtonElement).click());
    expect(notice()).toBeNull();
  });
});
