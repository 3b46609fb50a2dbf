// @vitest-environment jsdom
import { act } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { DraftEntry, ProjectStructure } from '../shell/records';
import { documentEntry, documentSummary, projectStructure } from '../shell/testing/records';
import { DraftsMenu, SideDraftBanner } from './DraftsMenu';

const draft = (documentId: string, anchorId: string, name: string): DraftEntry => ({
  documentId,
  anchorId,
  name,
  title: 'Nachtzug',
  createdAt: 1,
  revision: 1,
  updatedAt: 1,
  summary: documentSummary,
});

/** A film whose screenplay m has the side drafts s ("Nacht") and u (no name); o has no drafts. */
const film: ProjectStructure = projectStructure('p', {
  documents: [documentEntry('m'), documentEntry('o')],
  drafts: [draft('m', 'm', 'Entwurf 1'), draft('s', 'm', 'Nacht'), draft('u', 'm', ' ')],
});

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

async function show(documentId: string, structure = film) {
  const promoteDraft = vi.fn(async () => structure);
  const storage = {
    kind: 'desktop',
    openProject: vi.fn(async () => structure),
    closeProject: vi.fn(async () => undefined),
    promoteDraft,
  };
  const harness = await frameHarness({ storage: storage as never });
  await harness.stores.workspace.getState().open('p');
  const router = createMemoryRouter(
    [
      {
        path: '/project/:projectId/:documentId',
        element: (
          <>
            <DraftsMenu documentId={documentId} />
            <SideDraftBanner documentId={documentId} />
          </>
        ),
      },
    ],
    { initialEntries: [`/project/p/${documentId}`] },
  );
  view = await render(harness.wrap(<RouterProvider router={router} />));
  return { harness, promoteDraft };
}

async function openMenu() {
  const button = document.querySelector<HTMLButtonElement>('button[aria-haspopup]')!;
  await act(async () => {
    button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }));
    button.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse' }));
    button.click();
  });
  await settle();
  const items = [...document.querySelectorAll('[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]')];
  return items.map((item) => `${item.querySelector('[slot="label"]')?.textContent ?? ''}${item.getAttribute('aria-disabled') === 'true' ? ' (off)' : ''}`);
}

describe('the drafts menu', () => {
  it.each([
    ['a screenplay without drafts', 'o', 'Hauptentwurf', ['Neuer Entwurf …']],
    ['the main draft', 'm', 'Entwurf 1 · Hauptentwurf', ['✓ Entwurf 1', 'Nacht', 'Entwurf ohne Namen', 'Neuer Entwurf …', 'Entwürfe vergleichen …', 'Entwurf umbenennen …']],
    [
      'a side draft',
      's',
      'Entwurf: Nacht',
      ['Entwurf 1', '✓ Nacht', 'Entwurf ohne Namen', 'Neuer Entwurf …', 'Entwürfe vergleichen …', 'Entwurf umbenennen …', 'Zum Hauptentwurf machen', 'Entwurf löschen …'],
    ],
  ])('for %s shows %j and its items', async (_case, documentId, label, items) => {
    await show(documentId);
    const button = document.querySelector('button[aria-haspopup]')!;
    expect(button.getAttribute('aria-label')).toBe(label);
    expect(button.hasAttribute('data-side')).toBe(documentId === 's');
    expect(await openMenu()).toEqual(items);
  });

  it('shows the banner only over a side draft of a group with a main draft', async () => {
    await show('s');
    expect(document.querySelector('[data-testid="side-draft-banner"]')?.textContent).toContain('Du schreibst im Entwurf „Nacht“.');
    expect(document.querySelector('[data-testid="side-draft-banner"]')?.textContent).toContain('Der Hauptentwurf ist „Entwurf 1“.');
    view?.unmount();
    await show('m');
    expect(document.querySelector('[data-testid="side-draft-banner"]')).toBeNull();
    view?.unmount();
    // Nothing refers to the group any more: its members are side drafts without a banner.
    await show('s', { ...film, documents: [documentEntry('o')], primaryDocumentId: 'o' });
    expect(document.querySelector('button[aria-haspopup]')?.getAttribute('data-side')).toBe('true');
    expect(document.querySelector('[data-testid="side-draft-banner"]')).toBeNull();
  });

  it('puts a failed promotion from the banner in its text', async () => {
    const { promoteDraft } = await show('s');
    promoteDraft.mockRejectedValueOnce({ code: 'invalid_input', message: 'Der Entwurf gehört zu keinem Drehbuch mehr.' });
    const make = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Zum Hauptentwurf machen')!;
    await act(async () => make.click());
    await settle();
    expect(document.querySelector('[data-testid="side-draft-banner"] p')?.textContent).toBe('Das hat nicht geklappt: Der Entwurf gehört zu keinem Drehbuch mehr.');
  });
});
