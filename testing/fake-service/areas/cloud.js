// The cloud area: projects, their teams, images and documents, and collaboration tickets.
// Every request needs "Authorization: Bearer <token>" (401 {"error":"unauthorized"}).
// Refusals are {"error": code} with the statuses 400, 401, 403, 404, 409 and 413.
//
//   GET    /api/projects                      the account's overview: the projects it reaches
//          with its role and their team, its teams with its role, limit, owned, usedBytes,
//          quotaBytes (times in ISO 8601 with milliseconds)
//   POST   /api/projects  {"id", "teamId"?, "title"}   201 new | 200 the same owner again |
//          400 invalid_id, invalid_title, invalid_team | 403 limit_reached, forbidden |
//          404 team_not_found | 409 conflict
//   DELETE /api/projects/{id}                 204 | 403 forbidden (below "admin") | 404
//   POST   /api/projects/{id}/team {"teamId"} 204 | 400 invalid_team | 403 forbidden,
//          limit_reached | 404 not_found, team_not_found
//   PUT    /api/projects/{id}/assets/{image}  the image's bytes: 204 | 400 invalid_id,
//          invalid_type, invalid_image, hash_mismatch | 403 forbidden | 404 |
//          413 image_too_large, quota_exceeded
//   GET    /api/projects/{id}/assets/{image}  200 with its Content-Type and bytes | 404
//   DELETE /api/projects/{id}/docs/document:{doc}   204 | 400 invalid_id | 403 | 404 (gone)
//   POST   /api/sync/ticket                   200 {"ticket"}, valid for TICKET_LIFETIME_MS

import { createHash } from 'node:crypto';
import { bearerToken, parseJsonBody, readBody, refuse, sendBytes, sendEmpty, sendJson } from '../lib/http.js';
import { atLeast, canonicalUuid } from '../lib/state.js';

export const MAX_IMAGE_BYTES = 12 * 1024 * 1024;
const imageId = /^[0-9a-f]{64}$/;
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const JPEG = Buffer.from([0xff, 0xd8, 0xff]);
const magicOf = { 'image/png': PNG, 'image/jpeg': JPEG };

const iso = (ms) => new Date(ms).toISOString();

export function register(routes, state) {
  // The signed-in account, or null after answering 401.
  const authorise = (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) refuse(res, 401, 'unauthorized');
    return account;
  };

  // The project with the account's role, or null after answering 404 (unknown projects and
  // projects the account cannot reach look the same).
  const reach = (res, id, account) => {
    const project = state.projects.get(id);
    const role = project ? state.projectRole(project, account.id) : null;
    if (!role) {
      refuse(res, 404, 'not_found');
      return null;
    }
    return { project, role };
  };

  // Refuses with 403 limit_reached when `payerId` may own no further project.
  const atLimit = (res, payerId) => {
    const payer = state.accounts.get(payerId);
    if (payer && state.ownedCount(payerId) >= payer.limit) {
      refuse(res, 403, 'limit_reached');
      return true;
    }
    return false;
  };

  routes.add('GET', '/api/projects', (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    const projects = [...state.projects.values()]
      .map((project) => ({ project, role: state.projectRole(project, account.id) }))
      .filter(({ role }) => role)
      .sort((a, b) => a.project.createdAt - b.project.createdAt || a.project.id.localeCompare(b.project.id))
      .map(({ project, role }) => ({
        id: project.id,
        title: project.title,
        createdAt: iso(project.createdAt),
        updatedAt: iso(project.updatedAt),
        teamId: project.teamId,
        teamName: project.teamId ? state.teams.get(project.teamId)?.name ?? null : null,
        role,
      }));
    const teams = [...state.teams.values()]
      .map((team) => ({ id: team.id, name: team.name, role: state.teamRole(team.id, account.id) }))
      .filter(({ role }) => role);
    sendJson(res, 200, {
      limit: account.limit,
      owned: state.ownedCount(account.id),
      usedBytes: state.usedBytes(account.id),
      quotaBytes: account.quotaBytes,
      projects,
      teams,
    });
  });

  routes.add('POST', '/api/projects', async (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    if (typeof body.id !== 'string' || !canonicalUuid.test(body.id)) return refuse(res, 400, 'invalid_id');
    if (typeof body.title !== 'string' || !body.title.trim()) return refuse(res, 400, 'invalid_title');
    const teamId = body.teamId ?? null;
    if (teamId !== null && typeof teamId !== 'string') return refuse(res, 400, 'invalid_team');

    const existing = state.projects.get(body.id);
    if (existing) {
      // The same owner registering again (a retried upload) gets the known project.
      if (existing.ownerId !== account.id) return refuse(res, 409, 'conflict');
      return sendJson(res, 200, { id: existing.id });
    }
    let payerId = account.id;
    if (teamId !== null) {
      const team = state.teams.get(teamId);
      if (!team) return refuse(res, 404, 'team_not_found');
      if (!atLeast(state.teamRole(teamId, account.id), 'write')) return refuse(res, 403, 'forbidden');
      payerId = team.ownerId;
    }
    if (atLimit(res, payerId)) return;
    const now = Date.now();
    state.projects.set(body.id, {
      id: body.id, title: body.title, ownerId: account.id, teamId, createdAt: now, updatedAt: now,
      deletedDocuments: [], assets: {},
    });
    state.save();
    sendJson(res, 201, { id: body.id });
  });

  routes.add('DELETE', '/api/projects/{id}', (req, res, url, { id }) => {
    const account = authorise(req, res);
    if (!account) return;
    const reached = reach(res, id, account);
    if (!reached) return;
    if (!atLeast(reached.role, 'admin')) return refuse(res, 403, 'forbidden');
    state.changeAccess(() => {
      state.projects.delete(id);
      const inUse = (image) => [...state.projects.values()].some((p) => p.assets[image]);
      state.store.removeProject(reached.project, inUse);
    });
    state.closeChannels((name) => name.startsWith(`${id}/`));
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('POST', '/api/projects/{id}/team', async (req, res, url, { id }) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const teamId = body.teamId ?? null;
    if (teamId !== null && typeof teamId !== 'string') return refuse(res, 400, 'invalid_team');
    const reached = reach(res, id, account);
    if (!reached) return;
    if (!atLeast(reached.role, 'admin')) return refuse(res, 403, 'forbidden');
    const { project } = reached;
    let ownerId = project.ownerId;
    let payerId;
    if (teamId === null) {
      // Into the caller's personal space: the caller owns it from now on.
      ownerId = account.id;
      payerId = account.id;
    } else {
      const team = state.teams.get(teamId);
      if (!team) return refuse(res, 404, 'team_not_found');
      if (!atLeast(state.teamRole(teamId, account.id), 'write')) return refuse(res, 403, 'forbidden');
      payerId = team.ownerId;
    }
    if (payerId !== state.payerOf(project) && atLimit(res, payerId)) return;
    state.changeAccess(() => {
      project.ownerId = ownerId;
      project.teamId = teamId;
      project.updatedAt = Date.now();
    });
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('PUT', '/api/projects/{id}/assets/{image}', async (req, res, url, { id, image }) => {
    const account = authorise(req, res);
    if (!account) return;
    const reached = reach(res, id, account);
    if (!reached) return;
    if (!atLeast(reached.role, 'write')) return refuse(res, 403, 'forbidden');
    if (!imageId.test(image)) return refuse(res, 400, 'invalid_id');
    const type = req.headers['content-type'];
    const magic = magicOf[type];
    if (!magic) return refuse(res, 400, 'invalid_type');
    const bytes = await readBody(req);
    if (bytes.length > MAX_IMAGE_BYTES) return refuse(res, 413, 'image_too_large');
    if (bytes.length < magic.length || !bytes.subarray(0, magic.length).equals(magic)) {
      return refuse(res, 400, 'invalid_image');
    }
    if (createHash('sha256').update(bytes).digest('hex') !== image) return refuse(res, 400, 'hash_mismatch');
    const { project } = reached;
    if (project.assets[image]) return sendEmpty(res, 204);
    const payerId = state.payerOf(project);
    const payer = state.accounts.get(payerId);
    if (payer && state.usedBytes(payerId) + bytes.length > payer.quotaBytes) return refuse(res, 413, 'quota_exceeded');
    state.changeAccess(() => {
      state.store.storeImage(bytes);
      project.assets[image] = { mime: type, size: bytes.length };
      project.updatedAt = Date.now();
    });
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('GET', '/api/projects/{id}/assets/{image}', (req, res, url, { id, image }) => {
    const account = authorise(req, res);
    if (!account) return;
    const reached = reach(res, id, account);
    if (!reached) return;
    const asset = reached.project.assets[image];
    const bytes = asset ? state.store.loadImage(image) : null;
    if (!bytes) return refuse(res, 404, 'not_found');
    sendBytes(res, 200, bytes, asset.mime);
  });

  routes.add('DELETE', '/api/projects/{id}/docs/document:{doc}', (req, res, url, { id, doc }) => {
    const account = authorise(req, res);
    if (!account) return;
    const reached = reach(res, id, account);
    if (!reached) return;
    if (!atLeast(reached.role, 'write')) return refuse(res, 403, 'forbidden');
    if (!canonicalUuid.test(doc)) return refuse(res, 400, 'invalid_id');
    const { project } = reached;
    if (project.deletedDocuments.includes(doc)) return refuse(res, 404, 'not_found');
    project.deletedDocuments.push(doc);
    project.updatedAt = Date.now();
    state.closeChannels((name) => name === `${id}/document:${doc}` || name === `${id}/comments:${doc}`);
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('POST', '/api/sync/ticket', (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    sendJson(res, 200, { ticket: state.issueTicket(account.id) });
  });
}
