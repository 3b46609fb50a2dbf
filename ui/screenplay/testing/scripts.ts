/** Small builders of content JSON for the writers' tests, and a sample script that uses every element. */
import type {
  FormatProfile,
  ScreenplayContent,
  ScriptElement,
  ScriptFormat,
  ScriptLanguage,
  SceneData,
  TextRun,
  TitlePage,
} from '../contentSchema';

let counter = 0;

export type ElementExtra = Partial<{
  scene: SceneData;
  dual: true;
  level: 1 | 2 | 3;
  target: string;
  revised: number;
  content: TextRun[];
  id: string;
}>;

export function el(type: Exclude<ScriptElement['type'], 'image'>, text = '', extra: ElementExtra = {}): ScriptElement {
  counter += 1;
  const id = extra.id ?? `el${String(counter).padStart(4, '0')}`;
  if (type === 'page_break') return { id, type };
  return {
    id,
    type,
    content: text === '' ? [] : [{ text }],
    ...(type === 'section' ? { level: 1 } : {}),
    ...extra,
  } as ScriptElement;
}

export function image(asset: string, extra: { caption?: string; width?: 25 | 50 | 75 | 100; pixelWidth?: number; pixelHeight?: number } = {}): ScriptElement {
  counter += 1;
  return {
    id: `img${counter}`,
    type: 'image',
    asset,
    pixelWidth: extra.pixelWidth ?? 400,
    pixelHeight: extra.pixelHeight ?? 200,
    width: extra.width ?? 50,
    ...(extra.caption !== undefined ? { caption: extra.caption } : {}),
  };
}

export const blankTitlePage: TitlePage = { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' };

export function script(
  elements: ScriptElement[],
  options: {
    language?: ScriptLanguage;
    profile?: FormatProfile;
    format?: ScriptFormat;
    titlePage?: Partial<TitlePage>;
    revisions?: ScreenplayContent['meta']['revisions'];
  } = {},
): ScreenplayContent {
  return {
    formatVersion: 1,
    meta: {
      titlePage: { ...blankTitlePage, ...options.titlePage },
      language: options.language ?? 'en',
      formatProfile: options.profile ?? 'screenplay-us-letter',
      ...(options.format !== undefined ? { scriptFormat: options.format } : {}),
      ...(options.revisions !== undefined ? { revisions: options.revisions } : {}),
    },
    elements,
  };
}

/** A short screenplay with a numbered scene, emphasis, a dual dialogue, lyrics and a transition. */
export function sampleScreenplay(language: ScriptLanguage = 'en'): ScreenplayContent {
  return script(
    [
      el('scene_heading', 'INT. KITCHEN - DAY', { scene: { lockedNumber: '12A', synopsis: 'Noah returns.' } }),
      el('action', '', { content: [{ text: 'The kettle ' }, { text: 'screams', marks: ['bold'] }, { text: '.' }] }),
      el('character', 'NOAH'),
      el('parenthetical', '(quietly)'),
      el('dialogue', '', { content: [{ text: 'I am ' }, { text: 'home', marks: ['italic'] }, { text: '.' }] }),
      el('character', 'MIA'),
      el('dialogue', 'Finally.'),
      el('character', 'NOAH', { dual: true }),
      el('dialogue', 'Both at once.'),
      el('character', 'MIA'),
      el('dialogue', 'Sing.'),
      el('lyrics', 'La la la'),
      el('transition', 'CUT TO:'),
      el('scene_heading', 'EXT. GARDEN - NIGHT'),
      el('centered', 'THE END'),
    ],
    { language, titlePage: { title: 'The Kettle', authors: ['Ada Stone'] } },
  );
}
