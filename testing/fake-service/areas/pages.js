// The account pages the program opens in the browser, for a browser signed in through the
// sign-in form or /sign-up (no passwords: the service is local).
//
//   GET/POST /sign-up         a local account by name and e-mail; signs the browser in
//   GET/POST /account         profile, project limit, storage quota and usage (changeable here)
//   GET/POST /account/teams   the account's teams: create one, add members by e-mail, change
//                             or remove them (admins and the owner)
//   POST /account/sign-out    ends the browser's session (the form "next": the page to come
//                             back to after signing in again)
//   POST /account/switch      {accountId, next}: signs the browser in as an account that a
//                             program on this computer is signed in with
//
// The program opens these pages without saying which of its windows asked, so each page names
// the account it acts for (the browser's) and offers the accounts the programs on this computer
// are signed in with (those holding a desktop token), a sign-out and a sign-in with another
// address. A page without a signed-in browser shows the sign-up form, which comes back to it and
// offers the programs' accounts too.

import { readBody, sendEmpty } from '../lib/http.js';
import { browserAccount, desktopAccounts, emailPattern, endSession, escapeHtml, languageOf, sendPage, sessionCookie } from '../lib/pages.js';
import { atLeast, localAccountId, ROLES, token } from '../lib/state.js';
import { TEXTS as SIGN_IN, accountFields, formAccount, formProblem } from './account.js';

const MB = 1024 * 1024;

const TEXTS = {
  de: {
    signUp: 'Konto anlegen', signUpIntro: 'Ein lokales Konto auf diesem Rechner, ohne Passwort.', create: 'Anlegen',
    account: 'Konto', teams: 'Teams', projects: 'Cloud-Projekte', limit: 'Höchstzahl', used: 'Belegt',
    quota: 'Speicher', measured: 'leer lassen: gemessen', save: 'Speichern', saved: 'Gespeichert.',
    toTeams: 'Teams verwalten', toAccount: 'Zum Konto', outbox: 'Postausgang (die Mails des Dienstes und ihre Links)', newTeam: 'Neues Team', teamName: 'Name des Teams',
    members: 'Mitglieder', role: 'Rolle', add: 'Hinzufügen', remove: 'Entfernen', change: 'Ändern',
    noTeams: 'Du bist in keinem Team.', badNumber: 'Bitte gib ganze Zahlen ab 0 ein.',
    noTeamName: 'Bitte gib einen Namen für das Team ein.', notAllowed: 'Das darf deine Rolle in diesem Team nicht.',
    unknownTeam: 'Dieses Team gibt es nicht.', badMember: 'Bitte gib eine gültige E-Mail-Adresse und eine Rolle ein.',
    ownerStays: 'Die Inhaberin oder der Inhaber bleibt im Team.',
    roles: { read: 'Lesen', comment: 'Kommentieren', write: 'Schreiben', admin: 'Admin', owner: 'Inhaber:in' },
    actingFor: 'Diese Seite gilt für das Konto', inBrowser: 'in diesem Browser angemeldet',
    others: 'Andere Programme auf diesem Rechner sind mit diesen Konten angemeldet. Kommst du aus dem Fenster eines davon, wechsle hier:',
    notInProgram: 'Mit diesem Konto ist gerade kein Programm auf diesem Rechner angemeldet.',
    inPrograms: 'Im Programm auf diesem Rechner angemeldet:',
    switchTo: 'Wechseln zu', continueAs: 'Weiter als', signOut: 'Abmelden', signInOther: 'Mit einem anderen Konto anmelden',
    notDesktop: 'Mit diesem Konto ist kein Programm auf diesem Rechner angemeldet.', owner: 'Inhaber:in',
  },
  en: {
    signUp: 'Create an account', signUpIntro: 'A local account on this computer, without a password.', create: 'Create',
    account: 'Account', teams: 'Teams', projects: 'Cloud projects', limit: 'Limit', used: 'Used',
    quota: 'Storage', measured: 'leave empty: measured', save: 'Save', saved: 'Saved.',
    toTeams: 'Manage teams', toAccount: 'To the account', outbox: 'Outbox (the service’s mails and their links)', newTeam: 'New team', teamName: 'Team name',
    members: 'Members', role: 'Role', add: 'Add', remove: 'Remove', change: 'Change',
    noTeams: 'You are in no team.', badNumber: 'Please enter whole numbers from 0.',
    noTeamName: 'Please enter a name for the team.', notAllowed: 'Your role in this team may not do that.',
    unknownTeam: 'This team does not exist.', badMember: 'Please enter a valid e-mail address and a role.',
    ownerStays: 'The owner stays in the team.',
    roles: { read: 'Read', comment: 'Comment', write: 'Write', admin: 'Admin', owner: 'Owner' },
    actingFor: 'This page acts for the account', inBrowser: 'signed in in this browser',
    others: 'Other programs on this computer are signed in with these accounts. If you come from the window of one of them, switch here:',
    notInProgram: 'No program on this computer is signed in with this account right now.',
    inPrograms: 'Signed in in the program on this computer:',
    switchTo: 'Switch to', continueAs: 'Continue as', signOut: 'Sign out', signInOther: 'Sign in with another account',
    notDesktop: 'No program on this computer is signed in with this account.', owner: 'Owner',
  },
};

const megabytes = (bytes) => (bytes / MB).toFixed(1);
const formOf = async (req) => new URLSearchParams((await readBody(req)).toString('utf8'));
const alert = (text) => (text ? `<p role="alert">${escapeHtml(text)}</p>` : '');
const person = (account) => `${escapeHtml(account.name)} &lt;${escapeHtml(account.email)}&gt;`;
// Only the account pages are places to come back to.
const nextOf = (value) => (['/account', '/account/teams'].includes(value) ? value : '/account');

export function register(routes, state) {
  const path = (p) => `${state.prefix || ''}${p}`;
  const hiddenLang = (lang) => `<input type="hidden" name="lang" value="${lang}">`;

  // One button per account in `accounts` that signs the browser in as it and comes back to `next`.
  const switchForms = (lang, accounts, next, label) => accounts.map((a) => `<form method="post" action="${escapeHtml(path('/account/switch'))}">`
    + `${hiddenLang(lang)}<input type="hidden" name="next" value="${escapeHtml(next)}">`
    + `<input type="hidden" name="accountId" value="${escapeHtml(a.id)}"><button>${label} ${escapeHtml(a.name)}</button> ${person(a)}</form>`).join('\n');

  // Whom the page acts for, and the ways to another account.
  function whoBlock(lang, account, next) {
    const t = TEXTS[lang];
    const programs = desktopAccounts(state);
    const others = programs.filter((a) => a.id !== account.id);
    const mine = programs.some((a) => a.id === account.id);
    return `<section class="who"><p>${t.actingFor} <strong>${escapeHtml(account.name)}</strong> &lt;${escapeHtml(account.email)}&gt; (${t.inBrowser}).</p>
${!mine && programs.length ? `<p role="alert">${t.notInProgram}</p>` : ''}${others.length ? `<p>${t.others}</p>\n${switchForms(lang, others, next, t.switchTo)}` : ''}
<form method="post" action="${escapeHtml(path('/account/sign-out'))}">${hiddenLang(lang)}<input type="hidden" name="next" value="${escapeHtml(next)}">`
      + `<button>${t.signOut}</button> <a href="${escapeHtml(path('/sign-up'))}?lang=${lang}&amp;next=${encodeURIComponent(next)}">${t.signInOther}</a></form></section>`;
  }

  function signUpPage(res, status, lang, next, values = { name: '', email: '' }, problem = '') {
    const t = TEXTS[lang];
    const programs = desktopAccounts(state);
    sendPage(res, status, lang, t.signUp, `<h1>${t.signUp}</h1>
${programs.length ? `<p>${t.inPrograms}</p>\n${switchForms(lang, programs, next, t.continueAs)}` : ''}
<p>${t.signUpIntro}</p>
<form method="post" action="${escapeHtml(path('/sign-up'))}">${hiddenLang(lang)}
<input type="hidden" name="next" value="${escapeHtml(next)}">
${accountFields(SIGN_IN[lang], values, problem)}
<p><button type="submit">${t.create}</button></p>
</form>`);
  }

  // The page's account, or null after showing the sign-up form that comes back here.
  function signedIn(req, res, lang, next) {
    const account = browserAccount(state, req);
    if (!account) signUpPage(res, 200, lang, next);
    return account;
  }

  function accountPage(res, status, lang, account, notice = '', problem = '') {
    const t = TEXTS[lang];
    const used = state.usedBytes(account.id);
    const override = account.usedBytes === null ? '' : String(account.usedBytes);
    sendPage(res, status, lang, `${t.account}: ${account.name}`, `<h1>${t.account}: ${escapeHtml(account.name)}</h1>
${whoBlock(lang, account, '/account')}
${notice ? `<p role="status">${escapeHtml(notice)}</p>` : ''}${alert(problem)}
<table>
<tr><th>${t.projects}</th><td>${state.ownedCount(account.id)} / ${account.limit}</td></tr>
<tr><th>${t.quota}</th><td>${megabytes(used)} MB / ${megabytes(account.quotaBytes)} MB (${used} / ${account.quotaBytes} B)</td></tr>
</table>
<form method="post" action="${escapeHtml(path('/account'))}">${hiddenLang(lang)}
<p><label>${t.limit} <input name="limit" inputmode="numeric" value="${account.limit}"></label></p>
<p><label>${t.quota} (B) <input name="quotaBytes" inputmode="numeric" value="${account.quotaBytes}"></label></p>
<p><label>${t.used} (B) <input name="usedBytes" inputmode="numeric" value="${override}" placeholder="${t.measured}"></label></p>
<p><button type="submit">${t.save}</button></p>
</form>
<p><a href="${escapeHtml(path('/account/teams'))}?lang=${lang}">${t.toTeams}</a></p>
<p><a href="${escapeHtml(path('/outbox'))}?lang=${lang}">${t.outbox}</a></p>`);
  }

  function teamsPage(res, status, lang, account, problem = '') {
    const t = TEXTS[lang];
    const action = escapeHtml(path('/account/teams'));
    const roleOptions = (selected) => ROLES.filter((r) => r !== 'owner')
      .map((r) => `<option value="${r}"${r === selected ? ' selected' : ''}>${t.roles[r]}</option>`).join('');
    const sections = [...state.teams.values()].filter((team) => state.teamRole(team.id, account.id)).map((team) => {
      const mine = state.teamRole(team.id, account.id);
      const manage = atLeast(mine, 'admin');
      const hidden = (what) => `${hiddenLang(lang)}<input type="hidden" name="action" value="${what}">`
        + `<input type="hidden" name="teamId" value="${escapeHtml(team.id)}">`;
      const rows = [[team.ownerId, 'owner'], ...Object.entries(team.members)].map(([id, role]) => {
        const member = state.accounts.get(id);
        const who = member ? `${member.name} <${member.email}>` : id;
        const controls = manage && role !== 'owner'
          ? `<form method="post" action="${action}">${hidden('role')}<input type="hidden" name="accountId" value="${escapeHtml(id)}">`
            + `<select name="role" aria-label="${t.role}">${roleOptions(role)}</select> <button>${t.change}</button></form>`
            + `<form method="post" action="${action}">${hidden('remove')}<input type="hidden" name="accountId" value="${escapeHtml(id)}">`
            + `<button>${t.remove}</button></form>`
          : escapeHtml(t.roles[role]);
        return `<tr><td>${escapeHtml(who)}</td><td>${controls}</td></tr>`;
      }).join('\n');
      const add = manage ? `<form method="post" action="${action}">${hidden('add')}
<label>${SIGN_IN[lang].email} <input name="email" type="email" required></label>
<select name="role" aria-label="${t.role}">${roleOptions('write')}</select> <button>${t.add}</button></form>` : '';
      return `<section><h2>${escapeHtml(team.name)}</h2><p>${t.role}: ${escapeHtml(t.roles[mine])}</p>
<table><tr><th>${t.members}</th><th>${t.role}</th></tr>
${rows}</table>${add}</section>`;
    });
    sendPage(res, status, lang, `${t.teams}: ${account.name}`, `<h1>${t.teams}: ${escapeHtml(account.name)}</h1>
${whoBlock(lang, account, '/account/teams')}${alert(problem)}
${sections.length ? sections.join('\n') : `<p>${t.noTeams}</p>`}
<h2>${t.newTeam} (${t.owner}: ${escapeHtml(account.name)})</h2>
<form method="post" action="${action}">${hiddenLang(lang)}<input type="hidden" name="action" value="create">
<label>${t.teamName} <input name="name" required></label> <button>${t.create}</button></form>
<p><a href="${escapeHtml(path('/account'))}?lang=${lang}">${t.toAccount}</a></p>`);
  }

  routes.add('GET', '/sign-up', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    signUpPage(res, 200, lang, nextOf(url.searchParams.get('next')));
  });

  routes.add('POST', '/sign-up', async (req, res) => {
    const form = await formOf(req);
    const lang = languageOf(req, form);
    const next = nextOf(form.get('next'));
    const values = { name: (form.get('name') ?? '').trim(), email: (form.get('email') ?? '').trim() };
    const problem = formProblem(SIGN_IN[lang], values);
    if (problem) return signUpPage(res, 400, lang, next, values, problem);
    const account = formAccount(state, values);
    sendEmpty(res, 303, { Location: `${path(next)}?lang=${lang}`, 'Set-Cookie': sessionCookie(state, account.id) });
  });

  routes.add('POST', '/account/sign-out', async (req, res) => {
    const form = await formOf(req);
    const lang = languageOf(req, form);
    const next = nextOf(form.get('next'));
    sendEmpty(res, 303, { Location: `${path('/sign-up')}?lang=${lang}&next=${encodeURIComponent(next)}`, 'Set-Cookie': endSession(state, req) });
  });

  routes.add('POST', '/account/switch', async (req, res) => {
    const form = await formOf(req);
    const lang = languageOf(req, form);
    const next = nextOf(form.get('next'));
    const account = desktopAccounts(state).find((a) => a.id === form.get('accountId'));
    if (!account) return signUpPage(res, 400, lang, next, undefined, TEXTS[lang].notDesktop);
    endSession(state, req);
    sendEmpty(res, 303, { Location: `${path(next)}?lang=${lang}`, 'Set-Cookie': sessionCookie(state, account.id) });
  });

  routes.add('GET', '/account', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    const account = signedIn(req, res, lang, '/account');
    if (account) accountPage(res, 200, lang, account);
  });

  routes.add('POST', '/account', async (req, res) => {
    const form = await formOf(req);
    const lang = languageOf(req, form);
    const account = signedIn(req, res, lang, '/account');
    if (!account) return;
    const number = (name) => {
      const text = (form.get(name) ?? '').trim();
      return text === '' ? null : /^\d+$/.test(text) ? Number(text) : NaN;
    };
    const fields = { id: account.id, limit: number('limit'), quotaBytes: number('quotaBytes'), usedBytes: number('usedBytes') };
    if ([fields.limit, fields.quotaBytes].some((n) => !Number.isSafeInteger(n)) || Number.isNaN(fields.usedBytes)
      || (fields.usedBytes !== null && !Number.isSafeInteger(fields.usedBytes))) {
      return accountPage(res, 400, lang, account, '', TEXTS[lang].badNumber);
    }
    state.changeAccess(() => state.upsertAccount(fields));
    state.save();
    accountPage(res, 200, lang, account, TEXTS[lang].saved);
  });

  routes.add('GET', '/account/teams', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    const account = signedIn(req, res, lang, '/account/teams');
    if (account) teamsPage(res, 200, lang, account);
  });

  routes.add('POST', '/account/teams', async (req, res) => {
    const form = await formOf(req);
    const lang = languageOf(req, form);
    const t = TEXTS[lang];
    const account = signedIn(req, res, lang, '/account/teams');
    if (!account) return;
    const problem = (text) => teamsPage(res, 400, lang, account, text);
    const action = form.get('action');
    if (action === 'create') {
      const name = (form.get('name') ?? '').trim();
      if (!name) return problem(t.noTeamName);
      const id = `team-${token(9)}`;
      state.teams.set(id, { id, name, ownerId: account.id, members: {} });
    } else {
      const team = state.teams.get(form.get('teamId') ?? '');
      if (!team) return problem(t.unknownTeam);
      if (!atLeast(state.teamRole(team.id, account.id), 'admin')) return problem(t.notAllowed);
      const role = form.get('role');
      if (action === 'add') {
        const email = (form.get('email') ?? '').trim();
        if (!emailPattern.test(email) || !ROLES.includes(role) || role === 'owner') return problem(t.badMember);
        // Someone not signed in yet gets the local account of that address.
        const member = state.accountByEmail(email)
          ?? state.upsertAccount({ id: localAccountId(email), name: email.split('@')[0], email });
        if (member.id === team.ownerId) return problem(t.ownerStays);
        state.setMemberRole(team, member.id, role);
      } else if (action === 'role' || action === 'remove') {
        const id = form.get('accountId') ?? '';
        if (id === team.ownerId) return problem(t.ownerStays);
        if (!(id in team.members)) return problem(t.badMember);
        if (action === 'remove') state.setMemberRole(team, id, null);
        else if (ROLES.includes(role) && role !== 'owner') state.setMemberRole(team, id, role);
        else return problem(t.badMember);
      } else {
        return problem(t.badMember);
      }
    }
    state.save();
    sendEmpty(res, 303, { Location: `${path('/account/teams')}?lang=${lang}` });
  });
}
