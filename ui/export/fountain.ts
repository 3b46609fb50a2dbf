/**
 * Writes a script as Fountain. Every element is written so that a Fountain reader gives it back as
 * the same element: where the text alone would read as something else, the element is forced with
 * Fountain's prefix characters. Element types Fountain does not know become forced action lines or
 * notes; revision marks, ids, tags, colours, statuses and breakdowns are not written.
 */
import { comicLabel, comicNumbers, imagePlaceholder } from '../screenplay/comic';
import { canonicalMarks, runsText } from '../screenplay/content';
import type { SceneHeadingElement, ScreenplayContent, ScriptElement, TextElement, TextRun, TitlePage } from '../screenplay/contentSchema';
import { conventionsFor, type ScriptConventions } from '../screenplay/conventions';
import { looksLikeCue, looksLikeTransition } from '../screenplay/cues';
import { looksLikeHeading } from '../screenplay/headings';
import { indexContent } from '../screenplay/sceneIndex';

const specialStart = /^(?:[!@~>=#.]|\[\[|\/\*)/u;
const headingPrefix = /^(?:INT\.?\/EXT|EXT\.?\/INT|I\/E|INT|EXT|EST)[.\s]/iu;

function hasSpecialStart(line: string): boolean {
  return specialStart.test(line);
}

function escapeMarkup(text: string): string {
  return text.replace(/[*_]/gu, (mark) => `\\${mark}`);
}

function runLine(line: string, marks: readonly string[]): string {
  const [, lead = '', core = '', trail = ''] = /^(\s*)(.*?)(\s*)$/su.exec(line) ?? [];
  if (core === '' || marks.length === 0) return escapeMarkup(line);
  const bold = marks.includes('bold');
  const italic = marks.includes('italic');
  const stars = bold && italic ? '***' : bold ? '**' : italic ? '*' : '';
  const under = marks.includes('underline') ? '_' : '';
  return `${lead}${under}${stars}${escapeMarkup(core)}${stars}${under}${trail}`;
}

/** The element's runs with their emphasis, upper-cased in the locale when `upper` is set. */
function markedText(runs: readonly TextRun[], upper: boolean, locale: string): string {
  let out = '';
  for (const run of runs) {
    const text = upper ? run.text.toLocaleUpperCase(locale) : run.text;
    const marks = canonicalMarks(run.marks);
    out += text
      .split('\n')
      .map((line) => runLine(line, marks))
      .join('\n');
  }
  return out;
}

function oneLine(text: string): string {
  return text.replace(/\n/gu, ' ').trim();
}

function blankLinesAsSpaces(text: string): string {
  return text
    .split('\n')
    .map((line) => (line.trim() === '' ? '  ' : line))
    .join('\n');
}

function withFirst(prefix: string, text: string): string[] {
  const lines = text.split('\n');
  lines[0] = prefix + lines[0];
  return lines;
}

interface Block {
  type: ScriptElement['type'];
  lines: string[];
}

interface Context {
  conventions: ScriptConventions;
  comic: Map<string, number>;
  sceneNumbers: Map<string, string>;
}

function actionLines(text: string): string[] {
  const lines = text.split('\n');
  const first = lines[0]!.trim();
  const forced =
    looksLikeHeading(first) ||
    hasSpecialStart(first) ||
    (lines.length > 1 ? looksLikeCue(first) : looksLikeTransition(first));
  if (forced) lines[0] = `!${lines[0]}`;
  return lines;
}

function headingLines(element: SceneHeadingElement, text: string): string[] {
  let line = oneLine(text);
  if (!headingPrefix.test(line)) line = `.${line}`;
  const scene = element.scene;
  if (scene?.lockedNumber !== undefined && scene.lockedNumber !== '') line += ` #${scene.lockedNumber}#`;
  const lines = [line];
  const synopsis = scene?.synopsis ?? '';
  if (synopsis.trim() !== '') {
    lines.push('');
    for (const part of synopsis.split('\n')) lines.push(`= ${part}`);
  }
  const notes = scene?.notes ?? '';
  if (notes.trim() !== '') {
    lines.push('');
    lines.push(...`[[${blankLinesAsSpaces(notes)}]]`.split('\n'));
  }
  return lines;
}

function cueLine(element: TextElement, text: string): string {
  let line = oneLine(text);
  if (!(looksLikeCue(line) && !looksLikeHeading(line) && !hasSpecialStart(line))) line = `@${line}`;
  if (element.dual === true && !line.endsWith('^')) line += ' ^';
  return line;
}

function elementBlock(element: ScriptElement, context: Context): string[] | undefined {
  const { conventions } = context;
  const locale = conventions.locale;
  if (element.type === 'page_break') return ['==='];
  if (element.type === 'image') {
    const placeholder = imagePlaceholder(element, conventions).slice(1, -1).replace(/\]\]/gu, '] ]');
    return [`[[${placeholder}]]`];
  }
  // Comic pages and panels always print their label, so they are never blank.
  if (runsText(element.content).trim() === '' && element.type !== 'page' && element.type !== 'panel') return undefined;

  // A cue stays as written ("McQueen", "ANA (cont.)"): the "@" in front keeps one in lower case a cue.
  const upper = ['scene_heading', 'transition', 'shot', 'sound', 'music'].includes(element.type);
  const text = markedText(element.content, upper, locale);
  switch (element.type) {
    case 'scene_heading':
      return headingLines(element, text);
    case 'action':
      return actionLines(text);
    case 'character':
      return [cueLine(element, text)];
    case 'parenthetical': {
      let line = oneLine(text);
      if (!line.startsWith('(')) line = `(${line}`;
      if (!line.endsWith(')')) line = `${line})`;
      return [line];
    }
    case 'dialogue':
      return blankLinesAsSpaces(text).split('\n');
    case 'lyrics':
      return text.split('\n').map((line) => `~${line}`);
    case 'transition': {
      const line = oneLine(text);
      return [line.endsWith('TO:') ? line : `>${line}`];
    }
    case 'shot':
      return [`!${oneLine(text)}`];
    case 'centered':
      return text.split('\n').map((line) => `>${line.trim()}<`);
    case 'section':
      return [`${'#'.repeat(element.level)} ${oneLine(text)}`];
    case 'note':
      return `[[${blankLinesAsSpaces(text.trim())}]]`.split('\n');
    case 'sound':
    case 'music':
    case 'caption':
      return withFirst('!', text);
    case 'page':
    case 'panel': {
      const label = comicLabel(element.type, context.comic.get(element.id) ?? 1, runsText(element.content), conventions);
      return withFirst('!', escapeMarkup(label.toLocaleUpperCase(locale)));
    }
    case 'choice': {
      let line = `!→ ${oneLine(text)}`;
      const number = element.target !== undefined ? context.sceneNumbers.get(element.target) : undefined;
      if (number !== undefined && number !== '') line += ` (${conventions.choiceTarget.replace('{number}', number)})`;
      return [line];
    }
  }
}

function titlePageLines(page: TitlePage): string[] {
  const lines: string[] = [];
  const key = (name: string, value: string) => {
    const parts = value
      .split('\n')
      .map((line) => line.trim())
      .filter((line) => line !== '');
    if (parts.length === 0) return;
    if (parts.length === 1) lines.push(`${name}: ${parts[0]}`);
    else lines.push(`${name}:`, ...parts.map((line) => `   ${line}`));
  };
  key('Title', page.title);
  key('Credit', page.credit);
  const authors = page.authors.flatMap((author) => author.split('\n')).filter((author) => author.trim() !== '');
  key(authors.length > 1 ? 'Authors' : 'Author', authors.join('\n'));
  key('Source', page.source);
  key('Draft date', page.draftDate);
  key('Contact', page.contact);
  return lines;
}

const speechBody = new Set(['parenthetical', 'dialogue', 'lyrics']);
const speech = new Set(['character', 'parenthetical', 'dialogue', 'lyrics']);

export function writeFountain(content: ScreenplayContent): string {
  const conventions = conventionsFor(content.meta.language);
  const index = indexContent(content);
  const context: Context = {
    conventions,
    comic: comicNumbers(content.elements),
    sceneNumbers: new Map(index.scenes.map((scene) => [scene.id, scene.number])),
  };

  const blocks: Block[] = [];
  for (const element of content.elements) {
    const lines = elementBlock(element, context);
    if (lines !== undefined) blocks.push({ type: element.type, lines });
  }

  const out = titlePageLines(content.meta.titlePage);
  blocks.forEach((block, i) => {
    const next = blocks[i + 1];
    if (block.type === 'character' && !block.lines[0]!.startsWith('@') && (next === undefined || !speechBody.has(next.type))) {
      block.lines[0] = `@${block.lines[0]}`;
    }
    const previous = blocks[i - 1];
    const joined = speechBody.has(block.type) && previous !== undefined && speech.has(previous.type);
    if (out.length > 0 && !joined) out.push('');
    out.push(...block.lines);
  });
  return `${out.join('\n')}\n`;
}
