/**
 * The green view's printed working papers, as documents of the printed-document writer. Every "₂"
 * prints as "2" (the writer's faces have no subscript digits); markers are left alone.
 */
import type { PrintBlock, PrintDocument } from '../../export/printed';
import type { Contact } from '../contacts';
import type { GreenData } from './greenData';
import { statusLabel, problemText, type Translate } from './greenFormats';
import {
  mandatoryRequirements,
  requirements,
  requirementTexts,
  standardsAreas,
  standardsEdition,
  targetRequirements,
  type Requirement,
  type StandardsCheck,
} from './greenStandards';

const plain = (text: string) => text.replaceAll('₂', '2');

/** The document with every "₂" outside the text markers printed as "2". */
export function printable(document: PrintDocument): PrintDocument {
  const block = (item: PrintBlock): PrintBlock => {
    switch (item.kind) {
      case 'heading':
      case 'paragraph':
        return { ...item, text: plain(item.text) };
      case 'fields':
        return { ...item, entries: item.entries.map(([label, value]) => [plain(label), plain(value)]) };
      case 'table':
        return {
          ...item,
          columns: item.columns.map((column) => ({ ...column, title: plain(column.title) })),
          rows: item.rows.map((row) => row.map(plain)),
        };
      case 'text':
        return { ...item, runs: item.runs.map((run) => ({ ...run, text: plain(run.text) })) };
      case 'rule':
        return item;
    }
  };
  return { title: plain(document.title), subtitle: plain(document.subtitle), blocks: document.blocks.map(block) };
}

const paper = (key: string) => `greenShooting.paper.${key}`;

function responsibleName(t: Translate, contacts: ReadonlyMap<string, Contact>, id: string | null): string {
  if (id === null) return '';
  const contact = contacts.get(id);
  if (!contact) return t(paper('unknown'));
  const name = contact.name.trim();
  return name === '' ? t(paper('unnamed')) : name;
}

/** The state of the ecological standards for the funding application, in the interface's language. */
export function standardsPaper(data: GreenData, check: StandardsCheck, contacts: readonly Contact[], subtitle: string, t: Translate, language: string): PrintDocument {
  const texts = requirementTexts(language);
  const contactsById = new Map(contacts.map((contact) => [contact.id, contact]));
  const { must, should } = check;
  const progress = t(paper('progressValue'), { fulfilled: must.fulfilled, total: must.total });
  const blocks: PrintBlock[] = [
    { kind: 'paragraph', text: t(paper('standardsIntro')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('edition')), t(`greenShooting.standards.editions.${data.settings.edition}`)],
        [t(paper('funded')), t(paper(data.settings.funded ? 'yes' : 'no'))],
        [t(paper('progress')), must.notApplicable > 0 ? `${progress}, ${t(paper('notApplicableCount'), { number: must.notApplicable })}` : progress],
        [t(paper('exceptions')), t(paper('exceptionsValue'), { number: must.exceptions, max: check.maxExceptions })],
        [t(paper('open')), String(must.open)],
        [t(paper('targets')), t(paper('targetsValue'), { done: should.fulfilled, total: should.total })],
      ],
    },
  ];
  if (check.problems.length > 0) {
    blocks.push({ kind: 'heading', text: t(paper('problems')) });
    for (const problem of check.problems) blocks.push({ kind: 'text', runs: [{ text: problemText(t, problem), marks: [] }], marker: '•', indent: 2, gapAfter: 0 });
  }
  const columns = [
    { title: t(paper('columns.number')), width: 6 },
    { title: t(paper('columns.requirement')), flex: 3 },
    { title: t(paper('columns.state')), width: 22 },
    { title: t(paper('columns.responsible')), width: 18 },
    { title: t(paper('columns.notes')), flex: 3 },
  ];
  const row = (requirement: Requirement): string[] => {
    const state = data.standards[requirement.id]!;
    const reason = state.reason.trim();
    const note = state.note.trim();
    const notes = [
      reason !== '' && (state.status === 'exception' || state.status === 'notApplicable') ? t(paper('reason'), { text: reason }) : '',
      note !== '' ? t(paper('note'), { text: note }) : '',
    ].filter((text) => text !== '');
    return [
      requirement.id,
      texts.requirements[requirement.id]!.title,
      statusLabel(t, requirement.kind, state.status, 'long'),
      responsibleName(t, contactsById, state.contact),
      notes.join(' · '),
    ];
  };
  for (const [kind, list] of [
    ['must', mandatoryRequirements],
    ['should', targetRequirements],
  ] as const) {
    blocks.push({ kind: 'heading', text: t(`greenShooting.standards.kinds.${kind}`) });
    for (const area of standardsAreas) {
      const inArea = list.filter((requirement) => requirement.area === area);
      if (inArea.length === 0) continue;
      blocks.push({ kind: 'paragraph', text: texts.areas[area] }, { kind: 'table', columns, rows: inArea.map(row) });
    }
  }
  blocks.push({ kind: 'heading', text: t(paper('wording')) });
  for (const requirement of requirements) {
    const { title, wording } = texts.requirements[requirement.id]!;
    blocks.push({ kind: 'text', runs: [{ text: `${requirement.id} ${title}`, marks: ['bold'] }], gapAfter: 0 });
    // The published wording is shown once it is supplied; until then id, title, kind and page stand alone.
    if (wording !== '') blocks.push({ kind: 'text', runs: [{ text: wording, marks: [] }], gapAfter: 0 });
    const facts = [
      t(`greenShooting.standards.kind.${requirement.kind}`),
      requirement.kind === 'must' && requirement.deviation !== 'allowed' ? t(`greenShooting.standards.deviation.${requirement.deviation}`) : '',
      t(paper('page'), { page: requirement.page }),
    ].filter((text) => text !== '');
    blocks.push({ kind: 'text', runs: [{ text: facts.join(' · '), marks: ['italic'] }] });
  }
  const link = language === 'de' ? standardsEdition.links.de : standardsEdition.links.en;
  blocks.push(
    { kind: 'paragraph', text: link === null ? t(paper('sourceWithoutLink'), { edition: texts.edition }) : t(paper('source'), { edition: texts.edition, url: link }) },
    { kind: 'paragraph', text: t(paper('disclaimer')) },
  );
  return printable({ title: t(paper('standardsTitle')), subtitle, blocks });
}
