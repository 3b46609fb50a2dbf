// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { Language } from '../i18n/textService';
import { emptyCatalogLookup } from '../production/breakdown/catalog';
import type { Contact } from '../production/contacts/contacts';
import { element, script } from '../screenplay/layout/fixtures';
import type { DocumentLayout } from '../screenplay/layout/layoutDocument';
import { ServerError } from '../shell/errors';
import type { Sendout } from './records';
import { RevisionMailView } from './RevisionMailDialog';
import type { TeamService } from './teamService';
import type { SendoutRequest } from './validate';

// The PDFs themselves are checked on real files elsewhere; here the pages handed over count.
const rendered: number[][] = [];
vi.mock('../export/pdf', async (original) => ({
  ...(await original<typeof import('../export/pdf')>()),
  renderPdf: vi.fn(async (layout: DocumentLayout) => {
    rendered.push(layout.pages.map((page) => page.number));
    return Uint8Array.of(37, 80, 68, 70);
  }),
}));
vi.mock('../export/scriptFaces', async (original) => ({ ...(await original<typeof import('../export/scriptFaces')>()), scriptFaces: vi.fn(async () => ({})) }));

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  rendered.length = 0;
});

// Page 1: scene 1 with ANNA, unchanged; page 2: scene 2 with BEN, changed; page 3: scene 1 again, changed.
const content = script(
  [
    element('h1', 'scene_heading', 'INT. FÄHRE – NACHT'),
    element('c1', 'character', 'ANNA'),
    element('d1', 'dialogue', 'Nebel.'),
    element('b1', 'page_break'),
    element('h2', 'scene_heading', 'EXT. KAI – TAG'),
    element('c2', 'character', 'BEN'),
    element('d2', 'dialogue', [{ text: 'Neu.', revision: 2 }]),
    element('b2', 'page_break'),
    element('h3', 'scene_heading', 'INT. FÄHRE – NACHT'),
    element('c3', 'character', 'ANNA'),
    element('d3', 'dialogue', 'Noch da.', { revised: 2 }),
  ],
  { revisions: { rounds: [{ round: 1, date: '2026-11-02' }, { round: 2, date: '2026-12-01' }], tracking: true } },
);
const contact = (id: string, change: Partial<Contact>): Contact => ({ id, name: id, department: 'cast', job: '', phone: '', email: '', notes: '', roles: [], ...change });
const contacts = [
  contact('Ida Berg', { roles: ['ANNA'], email: 'ida@example.de' }),
  contact('Kai', { department: 'camera', job: 'Kamera', email: 'kai@example.de' }),
  contact('Ohne', { department: 'sound', job: 'Ton' }),
];
const sent: Sendout = { id: 's', kind: 'revision', projectId: 'p1', title: '', createdAt: '', expiresAt: '', withdrawn: false, recipients: [] };
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === text);
const body = () => document.body.textContent ?? '';

async function mount(
  send: (request: SendoutRequest) => Promise<Sendout>,
  language: Language = 'de',
  titled: { page: string; document: string } | null = null,
  script = content,
  manifest?: unknown,
) {
  const requests: SendoutRequest[] = [];
  const team = {
    send: vi.fn(async (request: SendoutRequest) => {
      requests.push(request);
      return send(request);
    }),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(),
  } as unknown as TeamService;
  const harness = await frameHarness({ team, language });
  if (manifest)
    act(() => {
      harness.stores.workspace.setState({ projectId: 'p1', manifest: manifest as never });
      harness.stores.workspace.getState().registerSession({ documentId: 'd1' } as never);
    });
  view = await render(
    harness.wrap(
      <RevisionMailView
        projectId="p1"
        projectTitle="Projekt"
        documentTitle={titled?.document}
        content={titled === null ? script : { ...script, meta: { ...script.meta, titlePage: { ...script.meta.titlePage, title: titled.page } } }}
        headerFooter={null}
        sceneNumbers
        onClose={() => undefined}
        contacts={contacts}
        actors={new Map()}
        lookup={emptyCatalogLookup}
      />,
    ),
  );
  await settle();
  return requests;
}

describe('RevisionMailDialog', () => {
  it('lists the people, their pages and the preview of the newest round', async () => {
    await mount(async () => sent);
    const round = document.querySelector('button[aria-haspopup="listbox"]');
    expect(round?.textContent).toMatch(/ – 01\.12\.2026$/u);
    expect(body()).toContain('2 geänderte Seiten: 2, 3');
    expect(body()).toContain('spielt ANNA · 1 Seite · ida@example.de');
    expect(body()).toContain('Kamera · 2 Seiten · kai@example.de');
    expect(body()).toContain('Ohne E-Mail-Adresse: Ohne');
    expect([...document.querySelectorAll('li')].map((node) => node.textContent)).toEqual(['Ida Berg (ANNA): 1 Seite – 3', 'Kai (Kamera): 2 Seiten – 2, 3']);
  });

  it('titles the mails with the project’s title now unless the title page has one of its own', async () => {
    for (const [page, expected] of [
      ['Fähre', 'Projekt'],
      ['Die letzte Fähre', 'Die letzte Fähre'],
    ]) {
      const requests = await mount(async () => sent, 'de', { page: page!, document: 'Fähre' });
      await act(async () => button('Senden')!.click());
      await vi.waitFor(() => expect(requests).toHaveLength(2), { timeout: 10_000 });
      expect([page, requests[0]!.title]).toEqual([page, expect.stringMatching(new RegExp(`^${expected} – Rev\\. .+ – Ida Berg$`, 'u'))]);
      await view?.unmount();
      view = undefined;
    }
  });

  it('titles the mails of an episode with the episode’s title now, after the episode was renamed', async () => {
    const renamed = {
      id: 'p1',
      title: 'Fähren',
      documents: [{ id: 'd1', title: 'Pilot Night' }],
      seasons: [{ id: 's1', number: 1, title: '', episodes: [{ id: 'ep1', number: 1, title: 'Pilot Night', documentId: 'd1' }] }],
      trash: [],
    };
    const requests = await mount(async () => sent, 'de', { page: 'Pilot', document: 'Pilot' }, content, renamed);
    await act(async () => button('Senden')!.click());
    await vi.waitFor(() => expect(requests).toHaveLength(2), { timeout: 10_000 });
    expect(requests[0]!.title).toMatch(/^Pilot Night – Rev\. .+ – Ida Berg$/u);
  });

  it('names the changed pages by their labels once the pages are locked', async () => {
    // Locked as pages 2 and 3; the scene added after the lock overflows page 2 onto 2A.
    const locked = script(
      [
        ...content.elements.slice(0, 4),
        { ...content.elements[4]!, pageStart: { page: 2, line: 0 } } as (typeof content.elements)[number],
        ...content.elements.slice(5, 8),
        element('h4', 'scene_heading', 'EXT. STEG – TAG'),
        element('a4', 'action', 'Neu dazu.', { revised: 2 }),
        element('b4', 'page_break'),
        { ...content.elements[8]!, pageStart: { page: 3, line: 0 } } as (typeof content.elements)[number],
        ...content.elements.slice(9),
      ],
      content.meta,
    );
    await mount(async () => sent, 'de', null, locked);
    expect(body()).toContain('3 geänderte Seiten: 2, 2A, 3');
    expect([...document.querySelectorAll('li')].map((node) => node.textContent)).toEqual(['Ida Berg (ANNA): 1 Seite – 3', 'Kai (Kamera): 3 Seiten – 2, 2A, 3']);
  });

  it('resumes after a failed second send and counts everyone in the done view', async () => {
    let failOnce = true;
    const requests = await mount(async (request) => {
      if (request.recipients[0]!.email === 'kai@example.de' && failOnce) {
        failOnce = false;
        throw new ServerError('unavailable', '503');
      }
      return sent;
    });
    await act(async () => button('Senden')!.click());
    await vi.waitFor(() => expect(body()).toContain('1 von 2 sind gesendet, dann: Der Quillhaven-Server ist gerade nicht erreichbar.'), { timeout: 10_000 });
    expect(document.querySelector<HTMLButtonElement>('button[aria-haspopup="listbox"]')!.disabled).toBe(true);
    await act(async () => button('Senden')!.click());
    await vi.waitFor(() => expect(body()).toContain('Die geänderten Seiten sind an 2 Personen unterwegs.'), { timeout: 10_000 });
    expect(requests.map((request) => [request.kind, request.recipients.map((r) => r.email), request.title])).toEqual([
      ['revision', ['ida@example.de'], expect.stringMatching(/^Projekt – Rev\. .+ – Ida Berg$/u)],
      ['revision', ['kai@example.de'], expect.stringMatching(/^Projekt – Rev\. .+ – Kai$/u)],
      ['revision', ['kai@example.de'], expect.stringMatching(/ – Kai$/u)],
    ]);
    expect(rendered).toEqual([[3], [2, 3], [2, 3]]);
  });
});
