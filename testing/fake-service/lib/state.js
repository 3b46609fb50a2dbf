// The fake service's memory: accounts, pending sign-in codes, issued tokens, the request log
// and the failure rules. One instance per server process; reset through the control area.

import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';

export function token(bytes = 24) {
  return randomBytes(bytes).toString('base64url');
}

// With a state file the account and the issued tokens outlive a restart of the server, so a
// developer's signed-in program stays signed in.
export function createState(stateFile = null) {
  const state = {
    // The account that the sign-in page signs in; changed with POST /__control/user.
    user: { id: 'user-1', name: 'Alex Autorin', email: 'alex@example.invalid' },
    // What the sign-in page does: "approve" sends a code back, "cancel" returns without one.
    login: 'approve',
    codes: new Map(),   // code -> { challenge, user, used }
    tokens: new Map(),  // token -> user id
    requests: [],       // { method, path, query, headers, body }
    rules: [],          // failure switches, see areas/control.js
    save() {
      if (!stateFile) return;
      writeFileSync(stateFile, JSON.stringify({ user: state.user, tokens: [...state.tokens] }, null, 2));
    },
    reset() {
      state.user = { id: 'user-1', name: 'Alex Autorin', email: 'alex@example.invalid' };
      state.login = 'approve';
      state.codes.clear();
      state.tokens.clear();
      state.requests.length = 0;
      state.rules.length = 0;
      state.save();
    },
  };
  if (stateFile && existsSync(stateFile)) {
    const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
    state.user = saved.user ?? state.user;
    for (const [t, id] of saved.tokens ?? []) state.tokens.set(t, id);
  }
  return state;
}
