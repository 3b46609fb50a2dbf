// Run in the page (QUILLHAVEN_TEST_SCRIPT): makes a film, uploads it into the team "crew", opens
// it, and waits until the sync host has written the project's team into the local cache. Returns
// a JSON text {projectId, teams, roles} of the caches then.
async function until(what, probe) {
  const end = Date.now() + 30000;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
const cache = (key) => JSON.parse(window.localStorage.getItem(key) ?? '{}');
await until('the library', () => document.querySelector('[data-testid="library-empty"]'));
const input = {
  title: 'Geteilte Nacht',
  kind: 'feature',
  logline: '',
  documents: [{ key: 'film', title: 'Geteilte Nacht', contentJson: '{"type":"doc"}', contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } }],
  structure: { type: 'film', documentKey: 'film' },
};
const created = await window.__QUILLHAVEN__.invoke('project_create', { input });
await window.__QUILLHAVEN__.invoke('cloud_upload', { projectId: created.id, teamId: 'crew' });
location.hash = `#/project/${created.id}`;
await until('the team in the cache', () => cache('quillhaven.cloudTeams')[created.id] === 'crew');
return JSON.stringify({ projectId: created.id, teams: cache('quillhaven.cloudTeams'), roles: cache('quillhaven.cloudRoles') });
