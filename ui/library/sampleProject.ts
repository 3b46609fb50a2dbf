/**
 * The sample project: a series with one season and a pilot of three scenes, in German or
 * English. Each element gets a new id every time it is built.
 */
import { createElement, emptyTitlePage } from '../screenplay/content';
import type { FormatProfile, ScreenplayContent, ScriptElement, ScriptLanguage } from '../screenplay/contentSchema';
import type { CreateProjectInput } from '../shell/records';
import { seriesProjectInput } from '../documents/projectInputs';

export const sampleProjectTitle = 'Sample Project';

type Line = ['scene_heading' | 'action' | 'character' | 'dialogue' | 'parenthetical' | 'transition', string];

const german: Line[] = [
  ['scene_heading', 'INT. WOHNZIMMER – NACHT'],
  ['action', 'Nur die Leselampe brennt. Die Wanduhr zeigt kurz nach eins.'],
  ['action', 'Die Wohnungstür geht leise auf. JONAS (17) schiebt sich herein, die Schuhe in der Hand.'],
  ['action', 'Im Sessel sitzt MARTINA (45), seine Mutter. Sie hat gewartet.'],
  ['character', 'MARTINA'],
  ['dialogue', 'Du bist spät.'],
  ['character', 'JONAS'],
  ['parenthetical', '(leise)'],
  ['dialogue', 'Der Bus kam nicht. Ich bin gelaufen.'],
  ['character', 'MARTINA'],
  ['dialogue', 'Das hier lag vor der Tür. Für dich.'],
  ['action', 'Sie hält ihm einen Umschlag hin. Kein Absender. Ein rotes Wachssiegel: ein offenes Auge.'],
  ['character', 'JONAS'],
  ['dialogue', 'Von wem ist der?'],
  ['action', 'Martina zuckt mit den Schultern. Jonas dreht den Brief in den Händen und öffnet ihn nicht.'],
  ['transition', 'SCHNITT:'],
  ['scene_heading', 'EXT. BUSHALTESTELLE – MORGEN'],
  ['action', 'Nieselregen. Jonas wartet neben LEA (17), die ihm den Brief aus der Hand nimmt.'],
  ['character', 'LEA'],
  ['dialogue', 'Du hast ihn echt noch nicht aufgemacht?'],
  ['character', 'JONAS'],
  ['dialogue', 'Mach du.'],
  ['action', 'Lea bricht das Siegel und faltet das Blatt auseinander.'],
  ['character', 'LEA'],
  ['parenthetical', '(liest vor)'],
  ['dialogue', '„Freitag, Mitternacht. Komm allein. Du weißt, wo.“'],
  ['parenthetical', '(blickt auf)'],
  ['dialogue', 'Weißt du, wo?'],
  ['character', 'JONAS'],
  ['dialogue', 'Keine Ahnung.'],
  ['scene_heading', 'INT. SCHULE – FLUR – TAG'],
  ['action', 'Gedränge vor den Spinden. Jonas öffnet seinen.'],
  ['action', 'Auf seinen Büchern liegt ein zweites Siegel. Dasselbe offene Auge.'],
  ['action', 'Am Ende des Flurs lehnt TIM (16) an der Wand und sieht herüber.'],
  ['character', 'TIM'],
  ['dialogue', 'Schönes Siegel.'],
  ['character', 'JONAS'],
  ['dialogue', 'Was weißt du darüber?'],
];

const english: Line[] = [
  ['scene_heading', 'INT. LIVING ROOM – NIGHT'],
  ['action', 'Only the reading lamp is on. The wall clock shows just past one.'],
  ['action', 'The front door opens quietly. JONAS (17) slips in, shoes in hand.'],
  ['action', 'In the armchair sits MARTINA (45), his mother. She has been waiting.'],
  ['character', 'MARTINA'],
  ['dialogue', 'You are late.'],
  ['character', 'JONAS'],
  ['parenthetical', '(quietly)'],
  ['dialogue', 'The bus never came. I walked.'],
  ['character', 'MARTINA'],
  ['dialogue', 'This was lying at the door. For you.'],
  ['action', 'She holds out an envelope. No sender. A red wax seal: an open eye.'],
  ['character', 'JONAS'],
  ['dialogue', 'Who is it from?'],
  ['action', 'Martina shrugs. Jonas turns the letter in his hands and does not open it.'],
  ['transition', 'CUT TO:'],
  ['scene_heading', 'EXT. BUS STOP – MORNING'],
  ['action', 'Drizzle. Jonas waits next to LEA (17), who takes the letter from his hand.'],
  ['character', 'LEA'],
  ['dialogue', 'You really have not opened it yet?'],
  ['character', 'JONAS'],
  ['dialogue', 'You do it.'],
  ['action', 'Lea breaks the seal and unfolds the sheet.'],
  ['character', 'LEA'],
  ['parenthetical', '(reading aloud)'],
  ['dialogue', '"Friday, midnight. Come alone. You know where."'],
  ['parenthetical', '(looks up)'],
  ['dialogue', 'Do you know where?'],
  ['character', 'JONAS'],
  ['dialogue', 'No idea.'],
  ['scene_heading', 'INT. SCHOOL – HALLWAY – DAY'],
  ['action', 'A crush in front of the lockers. Jonas opens his.'],
  ['action', 'On top of his books lies a second seal. The same open eye.'],
  ['action', 'At the end of the hallway TIM (16) leans against the wall, watching.'],
  ['character', 'TIM'],
  ['dialogue', 'Nice seal.'],
  ['character', 'JONAS'],
  ['dialogue', 'What do you know about it?'],
];

export function samplePilot(language: ScriptLanguage, format: FormatProfile): ScreenplayContent {
  const lines = language === 'en' ? english : german;
  return {
    formatVersion: 1,
    meta: {
      titlePage: { ...emptyTitlePage('Pilot'), credit: sampleProjectTitle },
      language,
      formatProfile: format,
    },
    elements: lines.map(([type, text]) => createElement(type, text) as ScriptElement),
  };
}

export function sampleProjectInput(language: ScriptLanguage, format: FormatProfile): CreateProjectInput {
  const en = language === 'en';
  return seriesProjectInput(
    sampleProjectTitle,
    'series',
    en ? 'A letter without a sender changes everything.' : 'Ein Brief ohne Absender verändert alles.',
    [{ number: 1, title: en ? 'Season 1' : 'Staffel 1', episodes: [{ number: 1, title: 'Pilot', content: samplePilot(language, format) }] }],
  );
}
