/**
 * What the story boards print: the beat board as lanes side by side or as index cards four to a
 * page, and the scenes of the card board as index cards.
 */
import type { SceneColor } from '../screenplay/contentSchema';
import { boardSheets, cardSheets, type CardInput, type PageSize, type SheetDocument } from './boardPdf';

export type PrintBeat = { title: string; text: string; color: SceneColor | null; sceneId: string | null };
export type PrintColumn = { title: string; beats: readonly PrintBeat[] };
export type BeatPrintLabels = {
  untitledColumn: string;
  untitledBeat: string;
  scene: (number: string) => string;
  continued: (text: string) => string;
};

const footOf = (beat: PrintBeat, sceneNumber: (sceneId: string) => string | undefined, labels: BeatPrintLabels) => {
  const number = beat.sceneId === null ? undefined : sceneNumber(beat.sceneId);
  return number === undefined ? '' : labels.scene(number);
};

/** The arranged board, one lane per column. */
export function beatBoardSheets(
  columns: readonly PrintColumn[],
  heading: { title: string; subtitle: string },
  page: PageSize,
  sceneNumber: (sceneId: string) => string | undefined,
  labels: BeatPrintLabels,
): SheetDocument {
  const lanes = columns.map((column) => ({
    title: column.title.trim() || labels.untitledColumn,
    cards: column.beats.map(
      (beat): CardInput => ({ number: '', meta: '', aside: '', title: beat.title, text: beat.text, foot: footOf(beat, sceneNumber, labels), footAside: '', color: beat.color }),
    ),
  }));
  return boardSheets(lanes, { ...heading, continued: labels.continued }, page);
}

/** Every beat as an index card: its column and "n/N" on top, title, description, linked scene. */
export function beatCardSheets(
  columns: readonly PrintColumn[],
  heading: { title: string; subtitle: string },
  page: PageSize,
  sceneNumber: (sceneId: string) => string | undefined,
  labels: BeatPrintLabels,
): SheetDocument {
  const cards = columns.flatMap((column) =>
    column.beats.map(
      (beat, at): CardInput => ({
        number: '',
        meta: column.title.trim() || labels.untitledColumn,
        aside: `${at + 1}/${column.beats.length}`,
        title: beat.title.trim() || labels.untitledBeat,
        text: beat.text,
        foot: footOf(beat, sceneNumber, labels),
        footAside: '',
        color: beat.color,
      }),
    ),
  );
  return cardSheets(cards, heading, page);
}

export type PrintScene = { number: string; prefix: string; time: string; length: string; location: string; synopsis: string; characters: readonly string[]; status: string; color: SceneColor | null };

/** Every scene as an index card, four to a page. */
export function sceneCardSheets(scenes: readonly PrintScene[], heading: { title: string; subtitle: string }, page: PageSize, untitled: string): SheetDocument {
  return cardSheets(
    scenes.map((scene) => ({
      number: scene.number,
      meta: [scene.prefix, scene.time].map((part) => part.trim()).filter(Boolean).join(' · '),
      aside: scene.length,
      title: scene.location.trim() || untitled,
      text: scene.synopsis,
      foot: scene.characters.join(', '),
      footAside: scene.status,
      color: scene.color,
    })),
    heading,
    page,
  );
}
