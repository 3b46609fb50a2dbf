/**
 * Script formats: which element types each offers, the type new content starts with, the element
 * flow on Enter and Tab, and how its layout differs from the screenplay's. Definitions are frozen
 * shared values.
 */
import type { ElementType, ScriptFormat } from './contentSchema';

export interface ElementGeometry {
  readonly indent: number;
  readonly width: number;
  readonly spaceBefore: number;
  readonly uppercase: boolean;
  readonly align: 'left' | 'center' | 'right';
  readonly italic: boolean;
  readonly printable: boolean;
}

export type GeometryOverride = Partial<ElementGeometry>;

export type FlowMapName = 'enter' | 'tab' | 'enterOnEmpty' | 'forward' | 'backward';
export type FlowMap = Readonly<Partial<Record<ElementType, ElementType>>>;

export interface AvColumns {
  readonly rightColumn: number;
  readonly left: readonly ElementType[];
  readonly right: readonly ElementType[];
}

export interface ScriptFormatDefinition {
  readonly id: ScriptFormat;
  readonly elements: readonly ElementType[];
  readonly start: 'scene_heading' | 'page';
  readonly enter: FlowMap;
  readonly tab: FlowMap;
  readonly enterOnEmpty: FlowMap;
  readonly forward: FlowMap;
  readonly backward: FlowMap;
  readonly geometry: Readonly<Partial<Record<ElementType, GeometryOverride>>>;
  readonly columns?: AvColumns;
}

const noFlow = {};

const definitions: Record<ScriptFormat, ScriptFormatDefinition> = {
  screenplay: {
    id: 'screenplay',
    elements: ['scene_heading', 'action', 'character', 'parenthetical', 'dialogue', 'transition', 'shot', 'centered', 'lyrics'],
    start: 'scene_heading',
    enter: noFlow,
    tab: noFlow,
    enterOnEmpty: noFlow,
    forward: noFlow,
    backward: noFlow,
    geometry: {},
  },
  stageplay: {
    id: 'stageplay',
    elements: ['scene_heading', 'action', 'character', 'parenthetical', 'dialogue', 'transition', 'lyrics', 'centered'],
    start: 'scene_heading',
    enter: { action: 'character', dialogue: 'character' },
    tab: { scene_heading: 'action', dialogue: 'action' },
    enterOnEmpty: { character: 'action', dialogue: 'action' },
    forward: noFlow,
    backward: noFlow,
    geometry: {
      scene_heading: { align: 'center', uppercase: true, spaceBefore: 2 },
      action: { indent: 20, width: 40, italic: true },
      character: { indent: 0, width: 60, align: 'center' },
      parenthetical: { indent: 15, width: 30 },
      dialogue: { indent: 0, width: 60 },
      lyrics: { indent: 10, width: 50 },
    },
  },
  audio: {
    id: 'audio',
    elements: ['scene_heading', 'sound', 'music', 'character', 'parenthetical', 'dialogue', 'action', 'transition'],
    start: 'scene_heading',
    enter: {
      scene_heading: 'sound',
      sound: 'character',
      music: 'character',
      action: 'character',
      dialogue: 'character',
    },
    tab: {
      scene_heading: 'sound',
      sound: 'music',
      music: 'character',
      action: 'character',
      dialogue: 'parenthetical',
    },
    enterOnEmpty: {
      character: 'sound',
      dialogue: 'character',
      sound: 'music',
      music: 'action',
      action: 'scene_heading',
    },
    forward: {
      character: 'sound',
      sound: 'music',
      music: 'action',
      action: 'scene_heading',
      scene_heading: 'character',
    },
    backward: {
      character: 'scene_heading',
      scene_heading: 'action',
      action: 'music',
      music: 'sound',
      sound: 'character',
    },
    geometry: {
      action: { italic: true },
      character: { indent: 0, width: 16 },
      parenthetical: { indent: 18, width: 42 },
      dialogue: { indent: 18, width: 42 },
      sound: { indent: 18, width: 42, uppercase: true },
      music: { indent: 18, width: 42, uppercase: true, italic: true },
    },
  },
  comic: {
    id: 'comic',
    elements: ['page', 'panel', 'action', 'character', 'parenthetical', 'dialogue', 'caption', 'sound'],
    start: 'page',
    enter: {
      page: 'panel',
      panel: 'action',
      action: 'character',
      dialogue: 'character',
      caption: 'character',
      sound: 'character',
    },
    tab: {
      page: 'panel',
      panel: 'action',
      action: 'character',
      dialogue: 'caption',
      caption: 'sound',
      sound: 'panel',
    },
    enterOnEmpty: {
      character: 'panel',
      dialogue: 'character',
      caption: 'panel',
      sound: 'panel',
      action: 'character',
      panel: 'page',
      page: 'panel',
    },
    forward: {
      action: 'character',
      character: 'caption',
      caption: 'sound',
      sound: 'panel',
      panel: 'page',
      page: 'action',
    },
    backward: {
      action: 'page',
      page: 'panel',
      panel: 'sound',
      sound: 'caption',
      caption: 'character',
      character: 'action',
    },
    geometry: {
      page: { uppercase: true, spaceBefore: 2 },
      panel: { uppercase: true },
      caption: { indent: 10, width: 35 },
      sound: { indent: 10, width: 35, uppercase: true },
    },
  },
  av: {
    id: 'av',
    elements: ['scene_heading', 'shot', 'action', 'character', 'parenthetical', 'dialogue', 'sound', 'music', 'transition'],
    start: 'scene_heading',
    enter: {
      scene_heading: 'shot',
      shot: 'action',
      action: 'character',
      dialogue: 'shot',
      sound: 'shot',
      music: 'shot',
    },
    tab: {
      scene_heading: 'shot',
      shot: 'action',
      action: 'character',
      dialogue: 'sound',
      sound: 'music',
      music: 'shot',
    },
    enterOnEmpty: {
      action: 'character',
      character: 'sound',
      sound: 'shot',
      music: 'shot',
      dialogue: 'shot',
      shot: 'scene_heading',
    },
    forward: {
      shot: 'action',
      action: 'character',
      character: 'sound',
      sound: 'music',
      music: 'shot',
      scene_heading: 'shot',
    },
    backward: {
      shot: 'scene_heading',
      action: 'shot',
      character: 'action',
      sound: 'character',
      music: 'sound',
    },
    geometry: {
      shot: { indent: 0, width: 28, uppercase: true },
      action: { indent: 0, width: 28 },
      character: { indent: 39, width: 21 },
      parenthetical: { indent: 35, width: 25 },
      dialogue: { indent: 31, width: 29 },
      sound: { indent: 31, width: 29, uppercase: true },
      music: { indent: 31, width: 29, uppercase: true, italic: true },
    },
    columns: {
      rightColumn: 31,
      left: ['shot', 'action'],
      right: ['character', 'parenthetical', 'dialogue', 'sound', 'music'],
    },
  },
  interactive: {
    id: 'interactive',
    elements: [
      'scene_heading',
      'action',
      'character',
      'parenthetical',
      'dialogue',
      'transition',
      'choice',
      'shot',
      'centered',
      'lyrics',
    ],
    start: 'scene_heading',
    enter: { choice: 'choice' },
    tab: noFlow,
    enterOnEmpty: { choice: 'scene_heading' },
    forward: { transition: 'choice', choice: 'scene_heading' },
    backward: { scene_heading: 'choice', choice: 'transition' },
    geometry: {},
  },
};

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) deepFreeze(inner);
  }
  return value;
}
deepFreeze(definitions);

export function formatDefinition(id: ScriptFormat = 'screenplay'): ScriptFormatDefinition {
  return definitions[id];
}

/**
 * The type that follows `type` under one of the format's flow maps, or undefined when the format
 * has no entry and the editor's default flow applies.
 */
export function flowFor(format: ScriptFormat | undefined, map: FlowMapName, type: ElementType): ElementType | undefined {
  return formatDefinition(format)[map][type];
}
