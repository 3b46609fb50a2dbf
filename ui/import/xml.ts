/**
 * A small, strict XML reader for documents read by element and attribute name: one pass over
 * the decoded text into a light tree of elements, attributes and text. It accepts what a
 * conforming parser accepts without a document type's internal subset and refuses the rest;
 * names stay as written, with each prefix checked against its declaration.
 */
import { decodeText, ImportFormatError, refuseEntityDeclarations, refuseOversizedMarkup } from './frame';
import { maxMarkupDepth, nestingRefusal } from './refusals';

export class XmlElement {
  /** Names and values by turns, in document order. */
  readonly attributes: string[] = [];
  /** Child elements and text, adjacent text joined. */
  readonly nodes: (XmlElement | string)[] = [];

  constructor(readonly name: string) {}

  attribute(name: string): string | undefined {
    const attributes = this.attributes;
    for (let i = 0; i < attributes.length; i += 2) if (attributes[i] === name) return attributes[i + 1];
    return undefined;
  }

  /** The child elements of a name, or all of them. */
  elements(name?: string): XmlElement[] {
    const found: XmlElement[] = [];
    for (const node of this.nodes) if (typeof node !== 'string' && (name === undefined || node.name === name)) found.push(node);
    return found;
  }

  element(name: string): XmlElement | undefined {
    for (const node of this.nodes) if (typeof node !== 'string' && node.name === name) return node;
    return undefined;
  }

  /** The elements of a name below this one, in document order. */
  descendants(name: string, found: XmlElement[] = []): XmlElement[] {
    for (const node of this.nodes) {
      if (typeof node === 'string') continue;
      if (node.name === name) found.push(node);
      node.descendants(name, found);
    }
    return found;
  }

  /** This element or the first below it of a name. */
  find(name: string): XmlElement | undefined {
    if (this.name === name) return this;
    for (const node of this.nodes) {
      if (typeof node === 'string') continue;
      const found = node.find(name);
      if (found !== undefined) return found;
    }
    return undefined;
  }

  /** All text below this element, as the DOM's `textContent`. */
  text(): string {
    const nodes = this.nodes;
    if (nodes.length === 1 && typeof nodes[0] === 'string') return nodes[0];
    let text = '';
    for (const node of nodes) text += typeof node === 'string' ? node : node.text();
    return text;
  }
}

function append(element: XmlElement, text: string): void {
  const nodes = element.nodes;
  const last = nodes.length - 1;
  if (last >= 0 && typeof nodes[last] === 'string') nodes[last] += text;
  else nodes.push(text);
}

/** The tree of a DOM element: text and CDATA joined, comments and instructions left out. */
export function fromDom(source: Element): XmlElement {
  const element = new XmlElement(source.nodeName);
  for (const attribute of Array.from(source.attributes)) element.attributes.push(attribute.name, attribute.value);
  for (let node = source.firstChild; node !== null; node = node.nextSibling) {
    if (node.nodeType === 1) element.nodes.push(fromDom(node as Element));
    else if (node.nodeType === 3 || node.nodeType === 4) append(element, node.nodeValue ?? '');
  }
  return element;
}

class Malformed extends Error {}

function fail(): never {
  throw new Malformed();
}

// Code points outside the characters a document may hold.
const invalidCharacter = /[^\t\n\r\x20-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/u;
const declaration =
  /<\?xml[\t\n ]+version[\t\n ]*=[\t\n ]*(?:"1\.[0-9]+"|'1\.[0-9]+')(?:[\t\n ]+encoding[\t\n ]*=[\t\n ]*(?:"[A-Za-z][\w.-]*"|'[A-Za-z][\w.-]*'))?(?:[\t\n ]+standalone[\t\n ]*=[\t\n ]*(?:"(?:yes|no)"|'(?:yes|no)'))?[\t\n ]*\?>/y;
const externalId = /[\t\n ]+(?:SYSTEM[\t\n ]+(?:"[^"]*"|'[^']*')|PUBLIC[\t\n ]+(?:"[-'()+,./:=?;!*#@$_%\w\n\r ]*"|'[-()+,./:=?;!*#@$_%\w\n\r ]*')[\t\n ]+(?:"[^"]*"|'[^']*'))/y;
const blank = /^[\t\n ]*$/;
const decimal = /^#[0-9]+$/;
const hexadecimal = /^#x[0-9A-Fa-f]+$/;

const isSpace = (code: number) => code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;

// ASCII name characters: 2 may start a name, 1 only continue one.
const asciiName = new Uint8Array(128);
for (let code = 0; code < 128; code += 1) {
  const c = String.fromCharCode(code);
  if (/[A-Za-z_:]/.test(c)) asciiName[code] = 2;
  else if (/[0-9.-]/.test(c)) asciiName[code] = 1;
}

function isNameStart(code: number): boolean {
  return (
    (code >= 0xc0 && code <= 0xd6) ||
    (code >= 0xd8 && code <= 0xf6) ||
    (code >= 0xf8 && code <= 0x2ff) ||
    (code >= 0x370 && code <= 0x37d) ||
    (code >= 0x37f && code <= 0x1fff) ||
    code === 0x200c ||
    code === 0x200d ||
    (code >= 0x2070 && code <= 0x218f) ||
    (code >= 0x2c00 && code <= 0x2fef) ||
    (code >= 0x3001 && code <= 0xd7ff) ||
    (code >= 0xf900 && code <= 0xfdcf) ||
    (code >= 0xfdf0 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0xeffff)
  );
}

const isNameRest = (code: number) => code === 0xb7 || (code >= 0x300 && code <= 0x36f) || code === 0x203f || code === 0x2040 || isNameStart(code);

/** The end of the name at `start`; a name must be there. */
function nameEnd(text: string, start: number): number {
  let at = start;
  for (;;) {
    const code = text.charCodeAt(at);
    if (code < 128) {
      const kind = asciiName[code]!;
      if (kind === 0 || (kind === 1 && at === start)) break;
      at += 1;
    } else {
      const point = text.codePointAt(at)!;
      if (!(at === start ? isNameStart(point) : isNameRest(point))) break;
      at += point > 0xffff ? 2 : 1;
    }
  }
  if (at === start) fail();
  return at;
}

function skipSpace(text: string, at: number): number {
  while (isSpace(text.charCodeAt(at))) at += 1;
  return at;
}

const predefined = new Map([
  ['lt', '<'],
  ['gt', '>'],
  ['amp', '&'],
  ['quot', '"'],
  ['apos', "'"],
]);

function character(reference: string): string {
  const point = reference.charCodeAt(1) === 0x78 ? (hexadecimal.test(reference) ? parseInt(reference.slice(2), 16) : -1) : decimal.test(reference) ? parseInt(reference.slice(1), 10) : -1;
  const valid =
    point === 0x09 || point === 0x0a || point === 0x0d || (point >= 0x20 && point <= 0xd7ff) || (point >= 0xe000 && point <= 0xfffd) || (point >= 0x10000 && point <= 0x10ffff);
  return valid ? String.fromCodePoint(point) : fail();
}

/** Replaces the references in raw text with what they stand for. */
function resolve(raw: string): string {
  let amp = raw.indexOf('&');
  if (amp < 0) return raw;
  let out = '';
  let from = 0;
  while (amp >= 0) {
    const semicolon = raw.indexOf(';', amp + 1);
    if (semicolon < 0) fail();
    const reference = raw.slice(amp + 1, semicolon);
    out += raw.slice(from, amp) + (reference.charCodeAt(0) === 0x23 ? character(reference) : (predefined.get(reference) ?? fail()));
    from = semicolon + 1;
    amp = raw.indexOf('&', from);
  }
  return out + raw.slice(from);
}

// Nesting deeper than `maxMarkupDepth` is refused: no script comes near it, and it bounds the
// tree's recursion.
const tooDeep = () => new ImportFormatError('too_large', nestingRefusal);

/** Where `sequence` next begins at or after `from`; the end when it does not. */
function findBytes(bytes: Uint8Array, sequence: readonly number[], from: number): number {
  for (let at = bytes.indexOf(sequence[0]!, from); at >= 0; at = bytes.indexOf(sequence[0]!, at + 1)) {
    let i = 1;
    while (i < sequence.length && bytes[at + i] === sequence[i]) i += 1;
    if (i === sequence.length) return at;
  }
  return bytes.length;
}

const commentEnd = [0x2d, 0x2d, 0x3e];
const cdataEnd = [0x5d, 0x5d, 0x3e];
const instructionEnd = [0x3f, 0x3e];

/**
 * Refuses markup nested deeper than `maxMarkupDepth`, counted on the bytes in one quick pass
 * before a parser builds a tree of it (whose readers walk it recursively).
 */
export function refuseDeepNesting(bytes: Uint8Array): void {
  let depth = 0;
  const length = bytes.length;
  for (let at = bytes.indexOf(0x3c); at >= 0 && at < length; at = bytes.indexOf(0x3c, at)) {
    const next = bytes[at + 1];
    if (next === 0x2f) {
      depth -= 1;
      at += 2;
    } else if (next === 0x21) {
      if (bytes[at + 2] === 0x2d && bytes[at + 3] === 0x2d) at = findBytes(bytes, commentEnd, at + 4) + 3;
      else if (bytes[at + 2] === 0x5b) at = findBytes(bytes, cdataEnd, at + 3) + 3;
      else at = findBytes(bytes, [0x3e], at + 2) + 1;
    } else if (next === 0x3f) {
      at = findBytes(bytes, instructionEnd, at + 2) + 2;
    } else {
      let end = at + 1;
      for (let quote = 0; end < length; end += 1) {
        const code = bytes[end]!;
        if (quote !== 0) {
          if (code === quote) quote = 0;
        } else if (code === 0x22 || code === 0x27) {
          quote = code;
        } else if (code === 0x3e) {
          break;
        }
      }
      if (bytes[end - 1] !== 0x2f && ++depth > maxMarkupDepth) throw tooDeep();
      at = end + 1;
    }
  }
}

const xmlNamespace = 'http://www.w3.org/XML/1998/namespace';

/** Every prefix of the element and its attributes is declared on it or above it. */
function checkPrefixes(element: XmlElement, open: readonly XmlElement[]): void {
  const declared = (prefix: string) => {
    if (prefix === 'xml') return true;
    if (element.attribute(`xmlns:${prefix}`) !== undefined) return true;
    for (let i = open.length - 1; i >= 0; i -= 1) if (open[i]!.attribute(`xmlns:${prefix}`) !== undefined) return true;
    return false;
  };
  const check = (name: string, isAttribute: boolean) => {
    const colon = name.indexOf(':');
    if (colon < 0) return;
    const prefix = name.slice(0, colon);
    const local = name.slice(colon + 1);
    if (colon === 0 || local === '' || local.includes(':') || asciiName[local.charCodeAt(0)] === 1) fail();
    if (isAttribute && prefix === 'xmlns') {
      const value = element.attribute(name);
      if (value === '' || local === 'xmlns' || (local === 'xml') !== (value === xmlNamespace)) fail();
      return;
    }
    if (prefix === 'xmlns' || !declared(prefix)) fail();
  };
  check(element.name, false);
  for (let i = 0; i < element.attributes.length; i += 2) check(element.attributes[i]!, true);
}

/** The root element of a text; throws `Malformed` on anything a conforming parser refuses. */
function parse(source: string): XmlElement {
  if (invalidCharacter.test(source)) fail();
  const text = source.includes('\r') ? source.replace(/\r\n?/gu, '\n') : source;
  const length = text.length;
  let at = 0;
  if (text.startsWith('<?xml') && (isSpace(text.charCodeAt(5)) || text.charCodeAt(5) === 0x3f)) {
    declaration.lastIndex = 0;
    if (!declaration.test(text)) fail();
    at = declaration.lastIndex;
  }
  const open: XmlElement[] = [];
  let current: XmlElement | undefined;
  let root: XmlElement | undefined;
  let doctype = false;

  while (at < length) {
    const lt = text.indexOf('<', at);
    const end = lt < 0 ? length : lt;
    if (end > at) {
      const raw = text.slice(at, end);
      if (current === undefined) {
        if (!blank.test(raw)) fail();
      } else {
        if (raw.includes(']]>')) fail();
        append(current, resolve(raw));
      }
    }
    if (lt < 0) break;
    const next = text.charCodeAt(lt + 1);

    if (next === 0x2f) {
      // An end tag.
      if (current === undefined) fail();
      const nameTo = nameEnd(text, lt + 2);
      if (text.slice(lt + 2, nameTo) !== current!.name) fail();
      const close = skipSpace(text, nameTo);
      if (text.charCodeAt(close) !== 0x3e) fail();
      at = close + 1;
      current = open.pop();
      continue;
    }

    if (next === 0x21) {
      if (text.startsWith('--', lt + 2)) {
        const dashes = text.indexOf('--', lt + 4);
        if (dashes < 0 || text.charCodeAt(dashes + 2) !== 0x3e) fail();
        at = dashes + 3;
      } else if (text.startsWith('[CDATA[', lt + 2)) {
        if (current === undefined) fail();
        const close = text.indexOf(']]>', lt + 9);
        if (close < 0) fail();
        append(current!, text.slice(lt + 9, close));
        at = close + 3;
      } else if (text.startsWith('DOCTYPE', lt + 2) && !doctype && root === undefined && isSpace(text.charCodeAt(lt + 9))) {
        doctype = true;
        let to = nameEnd(text, skipSpace(text, lt + 9));
        externalId.lastIndex = to;
        if (externalId.test(text)) to = externalId.lastIndex;
        to = skipSpace(text, to);
        if (text.charCodeAt(to) === 0x5b) throw new ImportFormatError('unreadable', 'entity declarations');
        if (text.charCodeAt(to) !== 0x3e) fail();
        at = to + 1;
      } else {
        fail();
      }
      continue;
    }

    if (next === 0x3f) {
      // A processing instruction; its target may not be "xml" in any case.
      const nameTo = nameEnd(text, lt + 2);
      if (nameTo - lt - 2 === 3 && text.slice(lt + 2, nameTo).toLowerCase() === 'xml') fail();
      if (text.startsWith('?>', nameTo)) {
        at = nameTo + 2;
      } else {
        if (!isSpace(text.charCodeAt(nameTo))) fail();
        const close = text.indexOf('?>', nameTo);
        if (close < 0) fail();
        at = close + 2;
      }
      continue;
    }

    // A start tag.
    if (root !== undefined && current === undefined) fail();
    const nameTo = nameEnd(text, lt + 1);
    const element = new XmlElement(text.slice(lt + 1, nameTo));
    let prefixed = element.name.includes(':');
    let to = nameTo;
    let empty = false;
    for (;;) {
      const after = skipSpace(text, to);
      const code = text.charCodeAt(after);
      if (code === 0x3e) {
        to = after + 1;
        break;
      }
      if (code === 0x2f) {
        if (text.charCodeAt(after + 1) !== 0x3e) fail();
        to = after + 2;
        empty = true;
        break;
      }
      if (after === to) fail();
      const attributeTo = nameEnd(text, after);
      const name = text.slice(after, attributeTo);
      const equals = skipSpace(text, attributeTo);
      if (text.charCodeAt(equals) !== 0x3d) fail();
      const quoteAt = skipSpace(text, equals + 1);
      const quote = text.charCodeAt(quoteAt);
      if (quote !== 0x22 && quote !== 0x27) fail();
      const close = text.indexOf(quote === 0x22 ? '"' : "'", quoteAt + 1);
      if (close < 0) fail();
      let raw = text.slice(quoteAt + 1, close);
      if (raw.includes('<')) fail();
      if (raw.includes('\n') || raw.includes('\t')) raw = raw.replace(/[\t\n]/gu, ' ');
      if (element.attribute(name) !== undefined) fail();
      element.attributes.push(name, resolve(raw));
      if (!prefixed && name.includes(':')) prefixed = true;
      to = close + 1;
    }
    if (prefixed) checkPrefixes(element, current === undefined ? open : [...open, current]);
    if (current === undefined) root = element;
    else current.nodes.push(element);
    if (open.length + (current === undefined ? 1 : 2) > maxMarkupDepth) throw tooDeep();
    if (!empty) {
      if (current !== undefined) open.push(current);
      current = element;
    }
    at = to;
  }
  if (root === undefined || current !== undefined) fail();
  return root!;
}

/** The root element of a text. */
export function parseXmlText(text: string): XmlElement {
  refuseEntityDeclarations(text);
  try {
    return parse(text);
  } catch (error) {
    if (error instanceof Malformed) throw new ImportFormatError('unreadable', 'no XML');
    throw error;
  }
}

/** Decodes bytes as `decodeText` does and reads them as XML; entity declarations are refused before reading. */
export function readXml(bytes: Uint8Array): XmlElement {
  refuseOversizedMarkup(bytes);
  return parseXmlText(decodeText(bytes));
}
