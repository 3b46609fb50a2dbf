// The fake service's memory: accounts, pending sign-in codes, issued tokens, the request log
// and the failure rules. One instance per server process; reset through the control area.

import { randomBytes } from 'node:crypto';

export function token(bytes = 24) {
  return randomBytes(bytes).toString('base64url');
}

export function createState() {
  const state = {
    // The account that the sign-in page signs in; changed with POST /__control/user.
    user: { id: 'user-1', name: 'Alex Autorin', email: 'alex@example.invalid' },
    // What the sign-in page does: "approve" sends a code back, "cancel" returns without one.
    login: 'approve',
    codes: new Map(),   // code -> { challenge, user, used }
    tokens: new Map(),  // token -> user id
    requests: [],       // { method, path, query, headers, body }
    rules: [],          // failure switches, see areas/control.js
    reset() {
      state.user = { id: 'user-1', name: 'Alex Autorin', email: 'alex@example.invalid' };
      state.login = 'approve';
      state.codes.clear();
      state.tokens.clear();
      state.requests.length = 0;
      state.rules.length = 0;
    },
  };
  return state;
}
