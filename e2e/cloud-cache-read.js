// Run in the page (QUILLHAVEN_TEST_SCRIPT) after a restart, before any project opens: the cloud
// caches as the web view's local storage kept them, as a JSON text {teams, roles}.
const cache = (key) => JSON.parse(window.localStorage.getItem(key) ?? '{}');
return JSON.stringify({ teams: cache('quillhaven.cloudTeams'), roles: cache('quillhaven.cloudRoles') });
