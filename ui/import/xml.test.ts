// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { fromDom, readXml, refuseDeepNesting, XmlElement } from './xml';

const bytes = (text: string) => new TextEncoder().encode(text);

/** The root element as a conforming parser, the page's own, reads the text; throws where it refuses. */
function conformingRoot(text: string): Element {
  const document = new DOMParser().parseFromString(text, 'application/xml');
  if (document.documentElement === null || document.getElementsByTagName('parsererror').length > 0) throw new Error('no XML');
  return document.documentElement;
}

describe('the XML reader against the DOM parser', () => {
  it.each([
    ['declaration and attributes', `<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft Version="4">\n  <Content>\n    <Paragraph Type="Scene Heading"><Text>INT. A</Text></Paragraph>\n  </Content>\n</FinalDraft>\n`],
    ['references', `<a b="&lt;&amp;&gt;&quot;&apos;" c='&#65;&#x1F600;'>x &lt;y&gt; &#65;&#x42;&#x1f600;&#13;&#10;z&amp;amp;</a>`],
    ['CDATA beside text', '<a>one<![CDATA[<b>&amp;]]]]>two<![CDATA[]]></a>'],
    ['comments and instructions', '<!-- c --><?pi data?>\n<a><!---->x<?p?>y<!-- a-b - c --></a><!-- after -->\n<?end?>'],
    ['white space in tags and values', `<a\n  b = 'single "q"'\tc="tab\there&#9;\nline&#10;"  ><b\n/></a  >`],
    ['line ends', '<a b="x\r\ny\rz">1\r\n2\r3&#13;\r\n</a>'],
    ['nested and empty elements', '<a> <b/> <c></c>\n<d><e>deep</e> tail</d></a>'],
    ['names beyond ASCII', '<Straße ö.x-1="ü" _b="·"><日本>語</日本></Straße>'],
    ['declared prefixes', '<a xmlns="urn:d" xmlns:x="urn:x" x:b="1"><x:c xml:lang="de"/></a>'],
    ['a document type without declarations', '<!DOCTYPE a PUBLIC "-//A//B" "a.dtd">\n<a>]] > ></a>'],
  ])('%s', (_label, text) => {
    expect(readXml(bytes(text))).toEqual(fromDom(conformingRoot(text)));
  });

  it.each([
    ['', 'nothing'],
    ['plain text', 'no root'],
    ['<?xml version="1.0"?>', 'only a declaration'],
    ['<a><b></a></b>', 'mismatched tags'],
    ['<a><b>', 'unclosed tags'],
    ['</a>', 'an end tag alone'],
    ['<a/><b/>', 'a second root'],
    ['x<a/>', 'text before the root'],
    ['<a/>x', 'text after the root'],
    ['<a>1 < 2</a>', "a stray '<'"],
    ['<a>AT&T</a>', "'&' without a reference"],
    ['<a>&nbsp;</a>', 'an undeclared entity'],
    ['<a b="&constructor;"/>', 'an undeclared entity in a value'],
    ['<a>&#0;</a>', 'character zero'],
    ['<a>&#xD800;</a>', 'a surrogate'],
    ['<a>&#x110000;</a>', 'beyond Unicode'],
    ['<a>&#xFFFE;</a>', 'a non-character'],
    ['<a>&#X41;</a>', 'an upper-case hex mark'],
    ['<a>&#x;</a>', 'an empty reference'],
    ['<a>\u0001</a>', 'a control character'],
    ['<a b="1" b="2"/>', 'a repeated attribute'],
    ['<a b=1/>', 'an unquoted value'],
    ['<a b="<"/>', "'<' in a value"],
    ['<a b="1"c="2"/>', 'attributes without space between'],
    ['<a>]]></a>', "']]>' in text"],
    ['<a><![CDATA[x</a>', 'an unclosed CDATA section'],
    ['<![CDATA[x]]><a/>', 'CDATA outside the root'],
    ['<!-- a -- b --><a/>', "'--' in a comment"],
    ['<a><?xml version="1.0"?></a>', 'a late declaration'],
    [' <?xml version="1.0"?><a/>', 'a declaration after white space'],
    ['<?xml encoding="UTF-8"?><a/>', 'a declaration without version'],
    ['<x:a/>', 'an undeclared prefix'],
    ['<a xmlns:x=""/>', 'an empty prefix declaration'],
    ['<1a/>', 'a name starting with a digit'],
    ['<a/><!DOCTYPE a>', 'a late document type'],
    ['<!ELEMENT a ANY><a/>', 'a declaration outside a document type'],
  ])('%j (%s) is refused by both', (text) => {
    expect(() => conformingRoot(text)).toThrowError('no XML');
    expect(() => readXml(bytes(text))).toThrowError(expect.objectContaining({ name: 'ImportFormatError', reason: 'unreadable', message: 'no XML' }));
  });
});

describe('refusals before reading', () => {
  it.each([
    ['the billion laughs', readFileSync(`${import.meta.dirname}/testing/billion-laughs.fdx`)],
    ['an internal subset', bytes('<!DOCTYPE a [<!ATTLIST a b CDATA "x">]><a/>')],
    ['an entity declaration anywhere', bytes('<a><!-- <!Entity x "y"> --></a>')],
  ])('%s', (_label, input) => {
    expect(() => readXml(input)).toThrowError(expect.objectContaining({ reason: 'unreadable', message: 'entity declarations' }));
  });
});

describe('nesting counted on the bytes', () => {
  const nested = (depth: number, inner = '') => '<a>'.repeat(depth) + inner + '</a>'.repeat(depth);
  it.each<[string, string, boolean]>([
    ['256 levels', nested(256), true],
    ['257 levels', nested(257), false],
    ['256 levels with an empty element at the bottom', nested(255, '<b/>'), true],
    ['siblings at the same level', '<r>' + '<a></a>'.repeat(5000) + '</r>', true],
    ['tags inside comments, CDATA and instructions', nested(250, '<!-- <b><b><b><b><b><b><b> --><![CDATA[<c><c><c><c><c><c><c>]]><?pi <d><d><d><d><d><d><d>?>'), true],
    ['a ">" and "/>" inside attribute values', nested(255, '<b x="a>b" y=\'/>\'></b>'.repeat(3)), true],
    ['a declaration and a document type first', '<?xml version="1.0"?><!DOCTYPE a>' + nested(257), false],
  ])('%s: read %s', (_label, text, read) => {
    if (read) expect(() => refuseDeepNesting(bytes(text))).not.toThrow();
    else expect(() => refuseDeepNesting(bytes(text))).toThrowError(expect.objectContaining({ reason: 'too_large', message: 'nesting' }));
  });
});

describe('the tree', () => {
  const root = readXml(bytes('<r><a k="1">x<b>y</b>z</a><c><a k="2"/></c><a k="3"><a k="4"/></a></r>'));

  it('answers children, descendants and text as the DOM would', () => {
    expect(root.elements('a').map((a) => a.attribute('k'))).toEqual(['1', '3']);
    expect(root.descendants('a').map((a) => a.attribute('k'))).toEqual(['1', '2', '3', '4']);
    expect(root.find('a')?.attribute('k')).toBe('1');
    expect(root.find('r')).toBe(root);
    expect(root.element('c')?.element('a')?.attribute('k')).toBe('2');
    expect(root.element('a')?.attribute('missing')).toBeUndefined();
    expect(root.text()).toBe('xyz');
    expect(root.element('a')).toBeInstanceOf(XmlElement);
  });

  it.each([
    [256, true],
    [257, false],
  ])('nesting %i deep is read: %s', (depth, read) => {
    const text = '<a>'.repeat(depth - 1) + '<a/>' + '</a>'.repeat(depth - 1);
    if (read) expect(readXml(bytes(text)).find('a')?.name).toBe('a');
    else expect(() => readXml(bytes(text))).toThrowError(expect.objectContaining({ reason: 'too_large', message: 'nesting' }));
  });

  it('reads Windows-1252 bytes as the text decoder does', () => {
    expect(readXml(new Uint8Array([0x3c, 0x61, 0x3e, 0x93, 0x78, 0x94, 0xdf, 0x3c, 0x2f, 0x61, 0x3e])).text()).toBe('“x”ß');
  });
});
