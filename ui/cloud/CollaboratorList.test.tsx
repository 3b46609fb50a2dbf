// @vitest-environment jsdom
import { act, Profiler } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate, removeAwarenessStates } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { frameHarness, render, type Rendered } from '../app/testSupport';
import { projectStructure } from '../shell/testing/records';
import { CollaboratorList } from './CollaboratorList';
import { registerAwareness } from './presence';
import { collaboratorsOf } from './useCollaborators';

const views: Rendered[] = [];
const registered: Awareness[] = [];
afterEach(async () => {
  for (const view of views.splice(0)) await view.unmount();
  for (const awareness of registered.splice(0)) registerAwareness('p1', 'structure', null, awareness);
});

/** The own awareness, and a way to let peers' states arrive in it as they would from the service. */
function room() {
  const own = new Awareness(new Y.Doc());
  const peers: Awareness[] = [];
  const join = (state: unknown) => {
    const peer = new Awareness(new Y.Doc());
    peer.setLocalState(state as Record<string, unknown>);
    applyAwarenessUpdate(own, encodeAwarenessUpdate(peer, [peer.clientID]), 'remote');
    peers.push(peer);
    return peer;
  };
  const update = (peer: Awareness, state: Record<string, unknown>) => {
    peer.setLocalState(state);
    applyAwarenessUpdate(own, encodeAwarenessUpdate(peer, [peer.clientID]), 'remote');
  };
  const leave = (peer: Awareness) => removeAwarenessStates(own, [peer.clientID], 'remote');
  return { own, join, update, leave };
}

const structure = projectStructure('p1', { documents: [{ id: 'd1', title: 'Nachtzug <i>1</i>' } as never] });

describe('the collaborators present', () => {
  it('skips the own client, the own id, invalid users and later states of an id, sorted by the locale', () => {
    const { own, join } = room();
    own.setLocalStateField('user', { id: 'zoe', name: 'Zoë' });
    join({ user: { id: 'me', name: 'Me on another device' } });
    join({ user: { id: 'u2', name: 'Ärmel', color: '#2f9e44' } });
    join({ user: { id: 'u3', name: 'Zora' } });
    join({ user: { id: 'u2', name: 'Ärmel again' } });
    join({ user: { id: 'u4', name: 'Anton' } });
    join({ user: { id: '', name: 'Nobody' } });
    join({ cursor: {} });
    join({ user: 'Mallory' });
    const names = (locale: string) => collaboratorsOf(own, 'me', locale).map((user) => user.name);
    expect(names('de-DE')).toEqual(['Anton', 'Ärmel', 'Zora']);
    expect(names('sv-SE')).toEqual(['Anton', 'Zora', 'Ärmel']);
  });

  async function shown(language: 'de' | 'en' = 'de') {
    const harness = await frameHarness({ language, status: { user: { id: 'me', name: 'Me', email: 'me@example.invalid' }, expired: false } });
    const { own, join, update, leave } = room();
    registered.push(own);
    let commits = 0;
    const view = await render(
      harness.wrap(
        <Profiler id="list" onRender={() => (commits += 1)}>
          <CollaboratorList structure={structure} />
        </Profiler>,
      ),
    );
    views.push(view);
    const act_ = async (change: () => void) => act(async () => change());
    await act_(() => registerAwareness('p1', 'structure', own));
    const items = () => [...view.container.querySelectorAll('li')];
    return { view, own, items, commits: () => commits, join: (s: unknown) => act_(() => void join(s)), update: (p: Awareness, s: Record<string, unknown>) => act_(() => update(p, s)), leave: (p: Awareness) => act_(() => leave(p)), joinPeer: join };
  }

  it('shows nothing without peers, then a circle per peer with initials and its place as title', async () => {
    const s = await shown();
    expect(s.view.container.querySelector('ul')).toBeNull();
    await s.join({ user: { id: 'u1', name: 'Ana Lena Berg', color: '#1971c2', documentId: 'd1' } });
    await s.join({ user: { id: 'u2', name: 'Bo', color: 'not a colour', documentId: 'elsewhere' } });
    expect(s.view.container.querySelector('ul')?.getAttribute('aria-label')).toBe('Auch im Projekt: Ana Lena Berg, Bo');
    expect(s.items().map((li) => [li.querySelector('[aria-hidden]')?.textContent, li.title, li.style.background])).toEqual([
      ['AB', 'Ana Lena Berg, in „Nachtzug <i>1</i>“', 'rgb(25, 113, 194)'],
      ['B', 'Bo, im Projekt', 'rgb(134, 142, 150)'],
    ]);
    expect(s.view.container.querySelector('i')).toBeNull();
  });

  it('shows four circles of six peers and "+2" whose title lists the others one per line', async () => {
    const s = await shown('en');
    for (const name of ['Fay', 'Eve', 'Dan', 'Cy', 'Bea', 'Al']) await s.join({ user: { id: name, name } });
    expect(s.items().map((li) => li.querySelector('[aria-hidden]')?.textContent)).toEqual(['A', 'B', 'C', 'D', '+2']);
    expect(s.items()[4]?.title).toBe('Eve, in the project\nFay, in the project');
  });

  it('shows a name that is markup as text and adds no element', async () => {
    const s = await shown();
    const before = s.view.container.querySelectorAll('*').length;
    await s.join({ user: { id: 'x', name: '<img src=x onerror=alert(1)>' } });
    expect(s.items()[0]?.title).toBe('<img src=x onerror=alert(1)>, im Projekt');
    expect(s.view.container.querySelector('img')).toBeNull();
    // The list, its item and the item's two texts.
    expect(s.view.container.querySelectorAll('*').length - before).toBe(4);
  });

  it('redraws nothing on a peer caret move, and drops a peer that leaves', async () => {
    const s = await shown();
    const peer = s.joinPeer({ user: { id: 'u1', name: 'Ana' }, cursor: { anchor: 1 } });
    await s.update(peer, { user: { id: 'u1', name: 'Ana' }, cursor: { anchor: 1 } });
    const commits = s.commits();
    expect(s.items()).toHaveLength(1);
    await s.update(peer, { user: { id: 'u1', name: 'Ana' }, cursor: { anchor: 2 } });
    await s.update(peer, { user: { id: 'u1', name: 'Ana' }, cursor: { anchor: 3 } });
    expect(s.commits()).toBe(commits);
    await s.leave(peer);
    expect(s.view.container.querySelector('ul')).toBeNull();
  });
});
