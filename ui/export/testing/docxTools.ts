/**
 * Test support: unpacks a Word document we wrote with unzip, checks every part with xmllint, and
 * reads it back with python-docx into a plain record of sections, styles and body blocks.
 */
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { python, runTool, scratchFolder, toolOutput } from '../../screenplay/testing/tools';

const folder = scratchFolder('docx');
let counter = 0;

export function writeDocx(bytes: Uint8Array): string {
  counter += 1;
  return folder.file(`document-${counter}.docx`, bytes);
}

/** The part names in package order, after `unzip -t` found no error. */
export function checkedParts(path: string): string[] {
  const tested = runTool('unzip', ['-t', path]);
  if (tested.status !== 0 || !tested.stdout.includes('No errors detected')) throw new Error(`unzip -t failed: ${tested.stdout}${tested.stderr}`);
  return toolOutput('zipinfo', ['-1', path]).trim().split('\n');
}

/** Unpacks the package, runs `xmllint --noout` on every XML part and answers the parts' texts. */
export function lintedParts(path: string): Map<string, string> {
  counter += 1;
  const target = join(folder.path, `unpacked-${counter}`);
  toolOutput('unzip', ['-q', '-o', path, '-d', target]);
  const parts = new Map<string, string>();
  for (const name of checkedParts(path)) {
    if (!/\.(xml|rels)$/u.test(name)) continue;
    const file = join(target, name);
    const lint = runTool('xmllint', ['--noout', file]);
    if (lint.status !== 0 || lint.stderr !== '') throw new Error(`xmllint refused ${name}: ${lint.stderr}`);
    parts.set(name, readFileSync(file, 'utf8'));
  }
  return parts;
}

export interface DocxStyle {
  id: string;
  type: string;
  left: number | null;
  right: number | null;
  before: number | null;
  keepNext: boolean | null;
  keepLines: boolean | null;
  italic: boolean | null;
  caps: boolean | null;
  align: string | null;
}

export interface DocxSection {
  width: number;
  height: number;
  left: number;
  right: number;
  top: number;
  bottom: number;
  header: number;
  footer: number;
  gutter: number;
  differentFirst: boolean;
  headerText: string;
}

export type DocxBlock =
  | { kind: 'p'; style: string; text: string; pageBreak: boolean; left: number | null; right: number | null }
  | { kind: 'tbl'; rows: { style: string; text: string; left: number | null }[][][] };

export interface DocxReading {
  sections: DocxSection[];
  styles: Record<string, DocxStyle>;
  body: DocxBlock[];
  core: { title: string; author: string; language: string; created: string };
}

const program = String.raw`
import json, sys, docx
from docx.table import Table
from docx.text.paragraph import Paragraph

def tw(length):
    return None if length is None else round(length / 635)

doc = docx.Document(sys.argv[1])
styles = {}
for s in doc.styles:
    entry = {"id": s.style_id, "type": str(s.type).split(".")[-1].split(" ")[0], "left": None, "right": None, "before": None,
             "keepNext": None, "keepLines": None, "italic": None, "caps": None, "align": None}
    if hasattr(s, "paragraph_format"):
        f = s.paragraph_format
        entry.update(left=tw(f.left_indent), right=tw(f.right_indent), before=tw(f.space_before),
                     keepNext=f.keep_with_next, keepLines=f.keep_together,
                     align=None if f.alignment is None else str(f.alignment).split(".")[-1].split(" ")[0])
    if hasattr(s, "font"):
        entry.update(italic=s.font.italic, caps=s.font.all_caps)
    styles[s.name] = entry

def para(p):
    f = p.paragraph_format
    return {"style": p.style.name, "text": p.text, "pageBreak": bool(f.page_break_before), "left": tw(f.left_indent), "right": tw(f.right_indent)}

body = []
for child in doc.element.body.iterchildren():
    tag = child.tag.split("}")[-1]
    if tag == "p":
        body.append(dict(kind="p", **para(Paragraph(child, doc))))
    elif tag == "tbl":
        table = Table(child, doc)
        body.append({"kind": "tbl", "rows": [[[{"style": p.style.name, "text": p.text, "left": tw(p.paragraph_format.left_indent)} for p in cell.paragraphs] for cell in row.cells] for row in table.rows]})

sections = []
for s in doc.sections:
    sections.append({"width": tw(s.page_width), "height": tw(s.page_height), "left": tw(s.left_margin), "right": tw(s.right_margin),
                     "top": tw(s.top_margin), "bottom": tw(s.bottom_margin), "header": tw(s.header_distance), "footer": tw(s.footer_distance),
                     "gutter": tw(s.gutter), "differentFirst": s.different_first_page_header_footer,
                     "headerText": "" if s.header.is_linked_to_previous else "\n".join(p.text for p in s.header.paragraphs)})
cp = doc.core_properties
print(json.dumps({"sections": sections, "styles": styles, "body": body,
                  "core": {"title": cp.title, "author": cp.author, "language": cp.language, "created": cp.created.isoformat() if cp.created else ""}}))
`;

export function readDocx(path: string): DocxReading {
  return JSON.parse(python(program, [path])) as DocxReading;
}
