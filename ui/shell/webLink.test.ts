import { describe, expect, it } from 'vitest';
import { normalizeWebLink } from './webLink';

describe('normalizeWebLink', () => {
  const long = (length: number) => `https://example.org/${'a'.repeat(length - 'https://example.org/'.length)}`;

  it.each<[string, unknown, string | null]>([
    ['an https address', 'https://example.org/a?b=1#c', 'https://example.org/a?b=1#c'],
    ['an http address with upper-case scheme', 'HTTP://Example.org', 'http://example.org/'],
    ['surrounding white space', '  https://example.org  ', 'https://example.org/'],
    ['a host name and path without a scheme', 'example.org/docs', 'https://example.org/docs'],
    ['a blank inside', 'https://example.org/a b', null],
    ['a tab inside', 'https://exa\tmple.org', null],
    ['the empty text', '   ', null],
    ['a mail address with its own scheme', 'mailto:someone@example.org', null],
    ['a file address', 'file:///etc/passwd', null],
    ['a script address', 'javascript:alert(1)', null],
    ['a user name', 'https://user@example.org', null],
    ['a user name and password', 'https://user:secret@example.org', null],
    ['no host', 'http://', null],
    ['2048 characters', long(2048), long(2048)],
    ['2049 characters', long(2049), null],
    ['a number', 42, null],
    ['null', null, null],
  ])('%s', (_name, address, expected) => {
    expect(normalizeWebLink(address)).toBe(expected);
  });
});
