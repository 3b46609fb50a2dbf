// Small helpers shared by the API areas: reading bodies, answering JSON, bearer tokens.

// The request body; the server reads it once up front (for the request log) and keeps it.
export function readBody(req) {
  if (req.bodyBuffer) return Promise.resolve(req.bodyBuffer);
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

export function sendText(res, status, text, type = 'text/plain; charset=utf-8', headers = {}) {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

export function sendEmpty(res, status, headers = {}) {
  res.writeHead(status, { 'Content-Length': 0, ...headers });
  res.end();
}

export function sendBytes(res, status, bytes, type) {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store' });
  res.end(bytes);
}

// A refusal of the API: the status with {"error": code}.
export const refuse = (res, status, code) => sendJson(res, status, { error: code });

// The token of "Authorization: Bearer <token>", or null.
export function bearerToken(req) {
  const header = req.headers['authorization'] ?? '';
  const match = /^Bearer (.+)$/.exec(header);
  return match ? match[1] : null;
}

// Parses a JSON body that must be an object; answers undefined (after sending 400) when it is
// not JSON or not an object.
export function parseJsonBody(res, buffer) {
  let value;
  try {
    value = JSON.parse(buffer.toString('utf8'));
  } catch {
    sendJson(res, 400, { error: 'invalid_json' });
    return undefined;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    sendJson(res, 400, { error: 'invalid_input' });
    return undefined;
  }
  return value;
}
