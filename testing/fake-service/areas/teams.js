// Team members and mentions. Every route needs "Authorization: Bearer <token>" (401
// {"error":"unauthorized"}). The teams are the shared ones of lib/state.js (seeded through the
// control area), the owner counting as a member.
//
//   GET  /api/teams/{id}/members   200 {"members": [{id, name}]}, the owner first, then the
//        members as seeded | 403 forbidden for a non-member | 404 not_found for an unknown team
//   PUT  /api/teams/{id}/members/{accountId}  {"role": "read"|"comment"|"write"|"admin"}  204:
//        the account (known to the service) joins or gets that role | DELETE the same path 204:
//        it leaves the team. Both need "admin" in the team (403 forbidden); 404 not_found for
//        an unknown team, account or (DELETE) member; 400 invalid_input for another role or
//        the owner. The member's open channels follow at once (lib/sync.js).
//   POST /api/projects/{id}/mentions  {"documentId", "commentId", "userIds": [...]}
//        204, kept with the Accept-Language | 400 invalid_json, invalid_input |
//        404 for a project the account cannot reach; each mentioned account gets a mail with a
//        link to its mention page (areas/recipients.js)
//
// Test control (left out with --no-control):
//   GET  /__control/mentions   the mentions so far, oldest first

import { bearerToken, parseJsonBody, readBody, refuse, sendEmpty, sendJson } from '../lib/http.js';
import { atLeast, isRole } from '../lib/state.js';
import { mailMention } from './recipients.js';

const serviceId = /^[A-Za-z0-9_-]{1,200}$/;
const isId = (v) => typeof v === 'string' && serviceId.test(v);

export function register(routes, state) {
  const authorise = (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) refuse(res, 401, 'unauthorized');
    return account;
  };

  routes.add('GET', '/api/teams/{id}/members', (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const team = state.teams.get(params.id);
    if (!team) return refuse(res, 404, 'not_found');
    if (!state.teamRole(team.id, account.id)) return refuse(res, 403, 'forbidden');
    const members = [team.ownerId, ...Object.keys(team.members)]
      .map((id) => state.accounts.get(id))
      .filter(Boolean)
      .map((a) => ({ id: a.id, name: a.name }));
    sendJson(res, 200, { members });
  });

  // The team, after checking that the caller may manage it; null once refused.
  const managed = (res, account, teamId) => {
    const team = state.teams.get(teamId);
    if (!team) return refuse(res, 404, 'not_found');
    if (!atLeast(state.teamRole(team.id, account.id), 'admin')) return refuse(res, 403, 'forbidden');
    return team;
  };

  routes.add('PUT', '/api/teams/{id}/members/{accountId}', async (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const team = managed(res, account, params.id);
    if (!team) return;
    if (!isRole(body.role) || body.role === 'owner' || params.accountId === team.ownerId) return refuse(res, 400, 'invalid_input');
    if (!state.accounts.has(params.accountId)) return refuse(res, 404, 'not_found');
    state.setMemberRole(team, params.accountId, body.role);
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('DELETE', '/api/teams/{id}/members/{accountId}', (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const team = managed(res, account, params.id);
    if (!team) return;
    if (!(params.accountId in team.members)) return refuse(res, 404, 'not_found');
    state.setMemberRole(team, params.accountId, null);
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('POST', '/api/projects/{id}/mentions', async (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const project = state.projects.get(params.id);
    if (!project || !state.projectRole(project, account.id)) return refuse(res, 404, 'not_found');
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const { documentId, commentId, userIds } = body;
    if (!isId(documentId) || !isId(commentId) || !Array.isArray(userIds) || userIds.length < 1 || userIds.length > 200
      || !userIds.every(isId)) {
      return refuse(res, 400, 'invalid_input');
    }
    const mention = {
      accountId: account.id, projectId: project.id, documentId, commentId, userIds,
      language: req.headers['accept-language'] ?? null,
    };
    state.mentions.push(mention);
    mailMention(state, req, mention, account);
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('GET', '/__control/mentions', (req, res) => sendJson(res, 200, state.mentions));
}
