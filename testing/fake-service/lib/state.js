// The stand-in's memory: accounts with their tokens, teams, cloud projects, tickets, pending
// sign-in codes, the request log and the failure rules. One instance per server process; the
// control area resets it. Every area reads the same accounts and teams.
//
// With a state file the index (accounts, tokens, browser sessions, teams, projects) is written
// atomically on every change, and a data folder beside it keeps the Yjs states of the
// documents and the images (lib/store.js).

import { createHash, randomBytes } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { createStore } from './store.js';

export function token(bytes = 24) {
  return randomBytes(bytes).toString('base64url');
}

// Rising order: a role is "at least" another when it stands at the same place or later.
export const ROLES = ['read', 'comment', 'write', 'admin', 'owner'];
export const isRole = (role) => ROLES.includes(role);
export const atLeast = (role, least) => role != null && ROLES.indexOf(role) >= ROLES.indexOf(least);

export const DEFAULT_LIMIT = 3;
export const DEFAULT_QUOTA_BYTES = 200 * 1024 * 1024;
export const TICKET_LIFETIME_MS = 5 * 60 * 1000;

const DEFAULT_USER = { id: 'user-1', name: 'Alex Autorin', email: 'alex@example.invalid' };

// The id of a local account follows from its e-mail address, so the same address is the same
// account in every library and after every restart.
export function localAccountId(email) {
  return `local-${createHash('sha256').update(email.trim().toLowerCase(), 'utf8').digest('hex').slice(0, 16)}`;
}

export const canonicalUuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

function newAccount({ id, name, email, limit, quotaBytes, usedBytes }) {
  return {
    id: String(id),
    name: String(name ?? ''),
    email: String(email ?? ''),
    limit: Number.isInteger(limit) && limit >= 0 ? limit : DEFAULT_LIMIT,
    quotaBytes: Number.isInteger(quotaBytes) && quotaBytes >= 0 ? quotaBytes : DEFAULT_QUOTA_BYTES,
    // A set figure stands in for the measured usage (to show a full account); null measures.
    usedBytes: Number.isInteger(usedBytes) && usedBytes >= 0 ? usedBytes : null,
  };
}

export const profileOf = (account) => ({ id: account.id, name: account.name, email: account.email });

export function createState(stateFile = null) {
  const store = createStore(stateFile);
  const state = {
    store,
    defaultAccountId: DEFAULT_USER.id,
    accounts: new Map(),   // id -> account
    tokens: new Map(),     // token -> account id
    webSessions: new Map(), // browser cookie -> account id (the account pages)
    teams: new Map(),      // id -> { id, name, ownerId, members: { accountId: role } }
    projects: new Map(),   // id -> { id, title, ownerId, teamId, createdAt, updatedAt, deletedDocuments, assets }
    tickets: new Map(),    // ticket -> { accountId, expiresAt }
    // Writing proofs (areas/proofs.js): stamps oldest first, and the proof pages by id.
    stamps: [],            // { id, ownerId, projectId, documentId, hash, words, characters, receivedAt }
    proofs: new Map(),     // id -> { id, ownerId, projectId, documentId, title, author, createdAt, stampIds }
    stampsFailing: false,  // set by the control area: stamp creation answers 503
    // Send-outs (areas/sendouts.js) by id, with their PDFs, and the mails they would have sent.
    // Kept in the state file, the PDFs in the image store by their SHA-256.
    sendouts: new Map(),   // id -> { ownerId, pdfId: SHA-256|null, record: the Sendout as answered, message, documentName, language }
    mails: [],             // { ownerId, sendoutId|availabilityId|mention (its index), index, email, name, title, link, token, sentAt, kind, subject, text, openedAt? }
    mentions: [],          // { accountId, projectId, documentId, commentId, userIds, language }
    // Availability requests (areas/availability.js) by id, kept in the state file.
    availability: new Map(), // id -> { ownerId, message, language, record: the request as answered }
    clockOffsetMs: 0,      // moved by the control area, so tests can let tickets expire
    // What the sign-in page does: "approve" sends a code back, "cancel" returns without one.
    login: 'approve',
    codes: new Map(),      // code -> { challenge, accountId, used }
    requests: [],          // { method, path, query, headers, body, bodyLength, bodySha256 }
    rules: [],             // failure switches, see areas/control.js
    refusals: [],          // { channel, reason, times } channels refused on purpose
    channelLog: { authorisations: [], open: 0, peak: 0 },
    // Set by the collaboration area: closes every open channel for which `test(name)` holds.
    closeChannels: () => {},
    // Set by the collaboration area: closes, alone, every open channel that its account would
    // now be authorised otherwise (another scope, or refused).
    accessChanged: () => {},

    now: () => Date.now() + state.clockOffsetMs,

    get user() { return profileOf(state.defaultAccount()); },

    defaultAccount() {
      let account = state.accounts.get(state.defaultAccountId);
      if (!account) {
        account = newAccount({ ...DEFAULT_USER, id: state.defaultAccountId });
        state.accounts.set(account.id, account);
      }
      return account;
    },

    // Creates the account or updates its given fields; answers it.
    upsertAccount(fields) {
      const existing = state.accounts.get(String(fields.id));
      if (!existing) {
        const account = newAccount(fields);
        state.accounts.set(account.id, account);
        return account;
      }
      for (const key of ['name', 'email']) if (typeof fields[key] === 'string') existing[key] = fields[key];
      for (const key of ['limit', 'quotaBytes']) {
        if (Number.isInteger(fields[key]) && fields[key] >= 0) existing[key] = fields[key];
      }
      if (fields.usedBytes === null || (Number.isInteger(fields.usedBytes) && fields.usedBytes >= 0)) {
        existing.usedBytes = fields.usedBytes;
      }
      return existing;
    },

    accountByEmail(email) {
      const wanted = email.trim().toLowerCase();
      for (const account of state.accounts.values()) if (account.email.toLowerCase() === wanted) return account;
      return null;
    },

    // The account a bearer token belongs to, or null.
    accountOfToken(bearer) {
      const id = bearer ? state.tokens.get(bearer) : undefined;
      return id === undefined ? null : state.accounts.get(id) ?? null;
    },

    issueToken(accountId) {
      const session = token();
      state.tokens.set(session, accountId);
      state.save();
      return session;
    },

    issueTicket(accountId) {
      const ticket = token(32);
      state.tickets.set(ticket, { accountId, expiresAt: state.now() + TICKET_LIFETIME_MS });
      for (const [t, entry] of state.tickets) if (entry.expiresAt <= state.now()) state.tickets.delete(t);
      return ticket;
    },

    // The account of a ticket that has not expired, or null.
    accountOfTicket(ticket) {
      const entry = state.tickets.get(ticket);
      if (!entry || entry.expiresAt <= state.now()) return null;
      return state.accounts.get(entry.accountId) ?? null;
    },

    // The account whose limit and storage a project counts against: the owner of its team,
    // or its own owner.
    payerOf(project) {
      const team = project.teamId ? state.teams.get(project.teamId) : null;
      return team ? team.ownerId : project.ownerId;
    },

    ownedCount(accountId) {
      let count = 0;
      for (const project of state.projects.values()) if (state.payerOf(project) === accountId) count += 1;
      return count;
    },

    measuredBytes(accountId) {
      let bytes = 0;
      for (const project of state.projects.values()) {
        if (state.payerOf(project) !== accountId) continue;
        for (const asset of Object.values(project.assets)) bytes += asset.size;
        bytes += store.documentBytes(`${project.id}/`);
      }
      return bytes;
    },

    usedBytes(accountId) {
      const account = state.accounts.get(accountId);
      if (account && account.usedBytes !== null) return account.usedBytes;
      return state.measuredBytes(accountId);
    },

    storageFull(accountId) {
      const account = state.accounts.get(accountId);
      return !!account && state.usedBytes(accountId) >= account.quotaBytes;
    },

    teamRole(teamId, accountId) {
      const team = state.teams.get(teamId);
      if (!team) return null;
      if (team.ownerId === accountId) return 'owner';
      return team.members[accountId] ?? null;
    },

    // Gives a team member another role, or removes the member (role null); the member's open
    // channels follow at once.
    setMemberRole(team, accountId, role) {
      if (role === null) delete team.members[accountId];
      else team.members[accountId] = role;
      state.accessChanged();
    },

    // The account's role in a project, or null when it cannot reach it.
    projectRole(project, accountId) {
      if (project.ownerId === accountId) return 'owner';
      return project.teamId ? state.teamRole(project.teamId, accountId) : null;
    },

    // Runs `change` (a project moved or removed, an account's storage, a seed) and then closes,
    // alone, every open channel that its account would now be authorised otherwise, so that it is
    // authorised again with the fitting scope or refused.
    changeAccess(change) {
      const result = change();
      state.accessChanged();
      return result;
    },

    save() {
      store.saveIndex({
        defaultAccountId: state.defaultAccountId,
        accounts: [...state.accounts.values()],
        tokens: [...state.tokens],
        webSessions: [...state.webSessions],
        teams: [...state.teams.values()],
        projects: [...state.projects.values()],
        stamps: state.stamps,
        proofs: [...state.proofs.values()],
        availability: [...state.availability.values()],
        sendouts: [...state.sendouts.values()],
        mails: state.mails,
        mentions: state.mentions,
      });
    },

    reset() {
      state.defaultAccountId = DEFAULT_USER.id;
      state.accounts.clear();
      state.tokens.clear();
      state.webSessions.clear();
      state.teams.clear();
      state.closeChannels(() => true);
      for (const project of state.projects.values()) store.removeProject(project);
      state.projects.clear();
      state.tickets.clear();
      state.stamps.length = 0;
      state.proofs.clear();
      state.stampsFailing = false;
      for (const entry of state.sendouts.values()) if (entry.pdfId) store.removeImage(entry.pdfId);
      state.sendouts.clear();
      state.mails.length = 0;
      state.mentions.length = 0;
      state.availability.clear();
      state.clockOffsetMs = 0;
      state.login = 'approve';
      state.codes.clear();
      state.requests.length = 0;
      state.rules.length = 0;
      state.refusals.length = 0;
      state.channelLog = { authorisations: [], open: state.channelLog.open, peak: state.channelLog.open };
      state.defaultAccount();
      state.save();
    },
  };

  if (stateFile && existsSync(stateFile)) load(state, JSON.parse(readFileSync(stateFile, 'utf8')));
  state.defaultAccount();
  return state;
}

function load(state, saved) {
  // The earlier form held one account ("user") and its tokens.
  if (saved.user && !saved.accounts) {
    saved.accounts = [saved.user];
    saved.defaultAccountId = saved.user.id;
  }
  if (typeof saved.defaultAccountId === 'string') state.defaultAccountId = saved.defaultAccountId;
  for (const account of saved.accounts ?? []) state.accounts.set(String(account.id), newAccount(account));
  for (const [t, id] of saved.tokens ?? []) state.tokens.set(t, id);
  for (const [c, id] of saved.webSessions ?? []) state.webSessions.set(c, id);
  for (const team of saved.teams ?? []) state.teams.set(team.id, { ...team, members: { ...team.members } });
  for (const project of saved.projects ?? []) {
    state.projects.set(project.id, {
      ...project,
      deletedDocuments: [...(project.deletedDocuments ?? [])],
      assets: { ...(project.assets ?? {}) },
    });
  }
  for (const stamp of saved.stamps ?? []) state.stamps.push({ ...stamp });
  for (const proof of saved.proofs ?? []) state.proofs.set(proof.id, { ...proof, stampIds: [...(proof.stampIds ?? [])] });
  for (const entry of saved.availability ?? []) state.availability.set(entry.record.id, structuredClone(entry));
  for (const entry of saved.sendouts ?? []) state.sendouts.set(entry.record.id, structuredClone(entry));
  state.mails.push(...structuredClone(saved.mails ?? []));
  state.mentions.push(...structuredClone(saved.mentions ?? []));
}
