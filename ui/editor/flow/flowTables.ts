/** Which element follows which on Enter and Tab, per script format. */
import type { ElementType, ScriptFormat } from '../../screenplay/contentSchema';
import { formatDefinition, type FlowMapName } from '../../screenplay/formats';

export type DialogueEnter = 'action' | 'character';
export interface FlowOptions {
  dialogueEnter: DialogueEnter;
  format?: ScriptFormat | undefined;
}
export const defaultFlowOptions: FlowOptions = { dialogueEnter: 'action' };

export type FlowColumn = 'enter' | 'tab' | 'enterOnEmpty' | 'tabOnEmpty' | 'shiftTab';

type Row = Readonly<Partial<Record<FlowColumn, ElementType | 'dialogueEnter'>>>;

const base: Readonly<Record<ElementType, Row>> = {
  scene_heading: { enter: 'action', tab: 'character', enterOnEmpty: 'action', tabOnEmpty: 'action', shiftTab: 'transition' },
  action: { enter: 'action', tab: 'character', enterOnEmpty: 'scene_heading', tabOnEmpty: 'character', shiftTab: 'scene_heading' },
  character: { enter: 'dialogue', tab: 'parenthetical', enterOnEmpty: 'action', tabOnEmpty: 'transition', shiftTab: 'action' },
  parenthetical: { enter: 'dialogue', tab: 'dialogue', enterOnEmpty: 'dialogue', tabOnEmpty: 'dialogue', shiftTab: 'dialogue' },
  dialogue: { enter: 'dialogueEnter', tab: 'parenthetical', enterOnEmpty: 'action', tabOnEmpty: 'parenthetical', shiftTab: 'character' },
  transition: { enter: 'scene_heading', tab: 'scene_heading', enterOnEmpty: 'scene_heading', tabOnEmpty: 'scene_heading', shiftTab: 'character' },
  shot: { enter: 'action', tab: 'character', enterOnEmpty: 'action', tabOnEmpty: 'action', shiftTab: 'scene_heading' },
  lyrics: { enter: 'lyrics', enterOnEmpty: 'action' },
  centered: { enter: 'action', enterOnEmpty: 'action' },
  section: { enter: 'scene_heading' },
  note: { enter: 'action', enterOnEmpty: 'action' },
  page_break: { enter: 'scene_heading' },
  sound: { enter: 'action' },
  music: { enter: 'action' },
  page: { enter: 'panel' },
  panel: { enter: 'action' },
  caption: { enter: 'action' },
  choice: { enter: 'choice' },
  image: { enter: 'action' },
};

const formatMaps: Record<FlowColumn, FlowMapName> = {
  enter: 'enter',
  tab: 'tab',
  enterOnEmpty: 'enterOnEmpty',
  tabOnEmpty: 'forward',
  shiftTab: 'backward',
};

function baseTarget(column: FlowColumn, type: ElementType, options: FlowOptions): ElementType | undefined {
  const value = base[type][column];
  return value === 'dialogueEnter' ? options.dialogueEnter : value;
}

/** The element type that `column` gives after `type`, or undefined for none. Enter always has one. */
export function flowTarget(column: FlowColumn, type: ElementType, options: FlowOptions): ElementType | undefined {
  const map = formatDefinition(options.format)[formatMaps[column]] as Readonly<Record<string, string | undefined>>;
  if (Object.hasOwn(map, type)) {
    const value = map[type];
    if (value !== undefined && value !== '') return value as ElementType;
    if (column !== 'enter') return undefined;
  }
  return baseTarget(column, type, options);
}

export const lineBreakTypes: ReadonlySet<string> = new Set(['action', 'dialogue', 'lyrics', 'centered', 'note', 'music', 'caption']);

/** The element commands on Mod-1 to Mod-9, in order. */
export const elementCommandIds = [
  'editor.element.scene_heading',
  'editor.element.action',
  'editor.element.character',
  'editor.element.parenthetical',
  'editor.element.dialogue',
  'editor.element.transition',
  'editor.element.shot',
  'editor.element.centered',
  'editor.element.lyrics',
] as const;

/** The type the Nth element command sets in a format, or undefined when the format's list is shorter. */
export function elementForCommand(n: number, format: ScriptFormat | undefined): ElementType | undefined {
  return formatDefinition(format).elements[n];
}
