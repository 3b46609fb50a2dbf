// The stand-in as its own process: state that survives SIGTERM and kill -9, the prefix mode
// and --no-control.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { api, connect, control, crew, ids, sha256, stateOf, text, ticketOf, waitFor } from './support.mjs';

const server = join(dirname(fileURLToPath(import.meta.url)), '..', 'server.js');
const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('bild')]);

// Starts server.js with `args`; resolves with { child, port, base, syncUrl, ended }.
function launch(args, prefix = '') {
  const child = spawn(process.execPath, [server, '--port', '0', '--max-seconds', '120', ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    createInterface({ input: child.stdout }).once('line', (line) => {
      const port = Number(/^PORT=(\d+)$/.exec(line)?.[1]);
      if (!port) return reject(new Error(`no port: ${line}`));
      resolve({ child, port, ended, base: `http://127.0.0.1:${port}${prefix}`, syncUrl: `ws://127.0.0.1:${port}${prefix}/sync` });
    });
  });
}

describe('state across restarts', () => {
  let dir, stateFile;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'qh-fake-state-'));
    stateFile = join(dir, 'service.json');
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  // Writes `words` into the project document through a real client and waits until the
  // service holds them in memory.
  async function edit(service, words) {
    const c = connect(service.syncUrl);
    const channel = c.open(`${ids.film}/project`, await ticketOf(service.base, 'will'));
    await channel.settled;
    await waitFor(() => channel.events.synced, 'in step');
    channel.doc.getText('t').insert(text(channel.doc).length, words);
    await waitFor(async () => {
      const live = await control(service.port, `document?name=${encodeURIComponent(`${ids.film}/project`)}`);
      return text(stateOf(live.state)).endsWith(words);
    }, 'the edit at the service');
    return c;
  }

  async function contentAfterRestart() {
    const again = await launch(['--state-file', stateFile, '--debounce-ms', '200']);
    try {
      const overview = (await api(again.base, 'ana', 'GET', '/api/projects')).body;
      const image = await api(again.base, 'rita', 'GET', `/api/projects/${ids.film}/assets/${sha256(PNG)}`);
      const c = connect(again.syncUrl);
      const channel = c.open(`${ids.film}/project`, await ticketOf(again.base, 'rita'));
      await channel.settled;
      await waitFor(() => channel.events.synced, 'in step after the restart');
      const words = text(channel.doc);
      c.destroy();
      return { projects: overview.projects.map((p) => [p.id, p.teamId, p.role]), image: sha256(image.body), words };
    } finally {
      again.child.kill('SIGTERM');
      await again.ended;
    }
  }

  test('SIGTERM stores everything, even edits inside the debounce window', async () => {
    const service = await launch(['--state-file', stateFile, '--debounce-ms', '60000']);
    await control(service.port, 'seed', crew());
    assert.equal((await api(service.base, 'will', 'POST', '/api/projects', { id: ids.film, title: 'Film', teamId: 'crew' })).status, 201);
    const put = await api(service.base, 'will', 'PUT', `/api/projects/${ids.film}/assets/${sha256(PNG)}`, PNG, { 'Content-Type': 'image/png' });
    assert.equal(put.status, 204);
    const c = await edit(service, 'Erste Fassung.');
    service.child.kill('SIGTERM');
    assert.deepEqual(await service.ended, { code: 0, signal: null });
    c.destroy();

    assert.deepEqual(readdirSync(join(dir, 'service-data', 'images')), [sha256(PNG)]);
    assert.deepEqual(readFileSync(join(dir, 'service-data', 'images', sha256(PNG))), PNG);
    assert.ok(!readdirSync(dir).some((f) => f.includes('.tmp-')), 'no temporary index left');
    assert.deepEqual(await contentAfterRestart(), {
      projects: [[ids.film, 'crew', 'owner']], image: sha256(PNG), words: 'Erste Fassung.',
    });
  });

  test('kill -9 keeps what was stored after the debounce window', async () => {
    const service = await launch(['--state-file', stateFile, '--debounce-ms', '200']);
    const c = await edit(service, ' Zweite.');
    await new Promise((resolve) => setTimeout(resolve, 700));
    service.child.kill('SIGKILL');
    await service.ended;
    c.destroy();
    assert.equal((await contentAfterRestart()).words, 'Erste Fassung. Zweite.');
  });
});

test('a state file of the earlier form (one account and its tokens) keeps its sessions', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qh-fake-old-'));
  try {
    const stateFile = join(dir, 'local-service.json');
    const user = { id: 'local-0123456789abcdef', name: 'Mia', email: 'mia@example.org' };
    writeFileSync(stateFile, JSON.stringify({ user, tokens: [['alt', user.id]] }));
    const service = await launch(['--state-file', stateFile]);
    try {
      assert.deepEqual((await api(service.base, 'alt', 'GET', '/api/desktop/me')).body, { user });
      assert.equal((await api(service.base, 'alt', 'GET', '/api/projects')).body.limit, 3);
    } finally {
      service.child.kill('SIGTERM');
      await service.ended;
    }
    const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.deepEqual(saved.tokens, [['alt', user.id]]);
    assert.equal(saved.accounts.find((a) => a.id === user.id)?.email, user.email);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('with a prefix every API path and /sync live below it; the control stays at the root', async () => {
  const service = await launch(['--prefix', '/svc/v1'], '/svc/v1');
  try {
    await control(service.port, 'seed', crew());
    assert.equal((await api(service.base, 'ana', 'POST', '/api/projects', { id: ids.film, title: 'Film' })).status, 201);
    assert.equal((await api(`http://127.0.0.1:${service.port}`, 'ana', 'GET', '/api/projects')).status, 404);
    assert.equal((await fetch(`${service.base}/__control/requests`)).status, 404);
    const c = connect(service.syncUrl);
    assert.equal((await c.open(`${ids.film}/project`, await ticketOf(service.base, 'ana')).settled).scope, 'read-write');
    c.destroy();
    const root = connect(`ws://127.0.0.1:${service.port}/sync`);
    const refused = await new Promise((resolve) => {
      root.socket.on('disconnect', () => resolve(true));
      root.open(`${ids.film}/project`, 'x');
      setTimeout(() => resolve(false), 3000);
    });
    root.destroy();
    assert.ok(refused, 'no WebSocket outside the prefix');
  } finally {
    service.child.kill('SIGTERM');
    await service.ended;
  }
});

test('--no-control leaves every control switch out, failure rules included', async () => {
  const service = await launch(['--no-control']);
  try {
    for (const [method, what] of [['POST', 'seed'], ['POST', 'fail'], ['POST', 'reset'], ['GET', 'requests'], ['GET', 'channels']]) {
      const answer = await fetch(`http://127.0.0.1:${service.port}/__control/${what}`, { method, ...(method === 'POST' ? { body: '{}' } : {}) });
      assert.equal(answer.status, 404, what);
    }
    assert.equal((await api(service.base, null, 'GET', '/api/projects')).status, 401, 'the API is there');
  } finally {
    service.child.kill('SIGTERM');
    await service.ended;
  }
});

test('with a runs folder it ends once no run in it lives', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qh-fake-runs-'));
  const runner = spawn('sleep', ['60'], { stdio: 'ignore' });
  try {
    writeFileSync(join(dir, 'live'), `999999 ${runner.pid}\n`);
    writeFileSync(join(dir, 'dead'), '999998\n');
    writeFileSync(join(dir, 'being-written'), '');
    const service = await launch(['--runs-dir', dir]);
    await waitFor(() => !existsSync(join(dir, 'dead')), 'the dead run forgotten');
    assert.ok(existsSync(join(dir, 'live')) && existsSync(join(dir, 'being-written')));
    rmSync(join(dir, 'being-written'));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(service.child.exitCode, null, 'still serving the live run');
    runner.kill('SIGKILL');
    assert.deepEqual(await service.ended, { code: 0, signal: null });
    assert.deepEqual(readdirSync(dir), []);
  } finally {
    runner.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a lock file names the process and its port while it runs', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qh-fake-lock-'));
  try {
    const lock = join(dir, 'service.lock');
    const service = await launch(['--lock-file', lock]);
    assert.equal(readFileSync(lock, 'utf8'), `${service.child.pid} ${service.port}\n`);
    service.child.kill('SIGTERM');
    const how = await service.ended;
    assert.ok(!existsSync(lock), `removed on the way out ${JSON.stringify(how)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
