/**
 * The records of a screenplay's content JSON. Every object is closed: a key that is not named here
 * refuses the whole content, and no field accepts null. The types below are the in-memory model;
 * values of them are plain data that no operation of this folder changes in place (`appendRun`
 * excepted, which builds run lists).
 */
import '../shell/zodConfig';
import { z } from 'zod';

export const elementTypes = [
  'scene_heading',
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'shot',
  'lyrics',
  'centered',
  'section',
  'note',
  'page_break',
  'sound',
  'music',
  'page',
  'panel',
  'caption',
  'choice',
  'image',
] as const;
export type ElementType = (typeof elementTypes)[number];

export const textElementTypes = [
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'shot',
  'lyrics',
  'centered',
  'note',
  'sound',
  'music',
  'page',
  'panel',
  'caption',
] as const;
export type TextElementType = (typeof textElementTypes)[number];

export const scriptLanguages = ['de', 'en'] as const;
export type ScriptLanguage = (typeof scriptLanguages)[number];

export const formatProfiles = ['screenplay-us-letter', 'screenplay-a4'] as const;
export type FormatProfile = (typeof formatProfiles)[number];

export const scriptFormats = ['screenplay', 'stageplay', 'audio', 'comic', 'av', 'interactive'] as const;
export type ScriptFormat = (typeof scriptFormats)[number];

export const marks = ['bold', 'italic', 'underline'] as const;
export type Mark = (typeof marks)[number];

export const sceneColors = ['red', 'orange', 'yellow', 'green', 'teal', 'blue', 'violet', 'grey'] as const;
export type SceneColor = (typeof sceneColors)[number];

export const sceneStatuses = ['draft', 'revise', 'done'] as const;
export type SceneStatus = (typeof sceneStatuses)[number];

export const breakdownCategories = [
  'cast',
  'extras',
  'stunts',
  'vehicles',
  'props',
  'wardrobe',
  'makeup',
  'animals',
  'effects',
  'vfx',
  'sound',
  'music',
  'setDressing',
  'equipment',
  'weapons',
  'greenery',
  'security',
  'labor',
  'misc',
] as const;
export type BreakdownCategory = (typeof breakdownCategories)[number];

export const imageWidths = [25, 50, 75, 100] as const;
export type ImageWidth = (typeof imageWidths)[number];

/** Longest text a scene number may be locked to. */
export const lockedNumberMaxLength = 16;
export const captionMaxLength = 300;

export const dualOnlyOnCueMessage =
  'Only a character cue can be spoken at the same time as the speech before it.';

const elementId = z.string().min(1).max(64);
const round = z.number().int().min(1).max(99);

export const titlePageSchema = z.strictObject({
  title: z.string(),
  credit: z.string(),
  authors: z.array(z.string()),
  source: z.string(),
  draftDate: z.string(),
  contact: z.string(),
});

export const revisionRoundSchema = z.strictObject({
  round,
  date: z.string().regex(/^\d{4}-\d{2}-\d{2}$/),
});

export const revisionRoundsSchema = z.strictObject({
  rounds: z.array(revisionRoundSchema).max(99),
  tracking: z.boolean(),
});

export const screenplayMetaSchema = z.strictObject({
  titlePage: titlePageSchema,
  language: z.enum(scriptLanguages),
  formatProfile: z.enum(formatProfiles),
  scriptFormat: z.enum(scriptFormats).optional(),
  revisions: revisionRoundsSchema.optional(),
});

export const textRunSchema = z.strictObject({
  text: z.string(),
  marks: z.array(z.enum(marks)).optional(),
  revision: round.optional(),
  tags: z.array(elementId).max(32).optional(),
});

export const pageStartSchema = z.strictObject({
  page: z.number().int().min(2).max(9999),
  line: z.number().int().min(0).max(9999),
});

const breakdownNames = z.array(z.string().min(1).max(120)).max(200);

export const breakdownSchema = z.strictObject(
  Object.fromEntries(breakdownCategories.map((key) => [key, breakdownNames.optional()])) as Record<
    BreakdownCategory,
    z.ZodOptional<typeof breakdownNames>
  >,
);

export const sceneDataSchema = z.strictObject({
  synopsis: z.string().optional(),
  color: z.enum(sceneColors).optional(),
  status: z.enum(sceneStatuses).optional(),
  notes: z.string().optional(),
  lockedNumber: z.string().max(lockedNumberMaxLength).optional(),
  omitted: z.literal(true).optional(),
  breakdown: breakdownSchema.optional(),
});

const common = {
  id: elementId,
  revised: round.optional(),
  pageStart: pageStartSchema.optional(),
};

export const sceneHeadingSchema = z.strictObject({
  ...common,
  type: z.literal('scene_heading'),
  content: z.array(textRunSchema),
  scene: sceneDataSchema.optional(),
});

export const textElementSchema = z
  .strictObject({
    ...common,
    type: z.enum(textElementTypes),
    content: z.array(textRunSchema),
    dual: z.literal(true).optional(),
  })
  .superRefine((element, ctx) => {
    if (element.dual !== undefined && element.type !== 'character') {
      ctx.addIssue({ code: 'custom', path: ['dual'], message: dualOnlyOnCueMessage });
    }
  });

export const sectionSchema = z.strictObject({
  ...common,
  type: z.literal('section'),
  level: z.union([z.literal(1), z.literal(2), z.literal(3)]),
  content: z.array(textRunSchema),
});

export const choiceSchema = z.strictObject({
  ...common,
  type: z.literal('choice'),
  content: z.array(textRunSchema),
  target: elementId.optional(),
});

export const pageBreakSchema = z.strictObject({
  id: elementId,
  type: z.literal('page_break'),
});

const pixels = z.number().int().min(1).max(100000);

/** A picture's asset id: the SHA-256 of its bytes, in lower-case hexadecimal. */
export const assetPattern = /^[0-9a-f]{64}$/;

export const imageElementSchema = z.strictObject({
  ...common,
  type: z.literal('image'),
  asset: z.string().regex(assetPattern),
  pixelWidth: pixels,
  pixelHeight: pixels,
  width: z.union(imageWidths.map((width) => z.literal(width)) as [z.ZodLiteral<ImageWidth>, ...z.ZodLiteral<ImageWidth>[]]),
  caption: z.string().max(captionMaxLength).optional(),
});

export const scriptElementSchema = z.discriminatedUnion('type', [
  sceneHeadingSchema,
  textElementSchema,
  sectionSchema,
  choiceSchema,
  pageBreakSchema,
  imageElementSchema,
]);

export const screenplayContentSchema = z.strictObject({
  formatVersion: z.literal(1),
  meta: screenplayMetaSchema,
  elements: z.array(scriptElementSchema),
});

export type TitlePage = z.infer<typeof titlePageSchema>;
export type RevisionRound = z.infer<typeof revisionRoundSchema>;
export type RevisionRounds = z.infer<typeof revisionRoundsSchema>;
export type ScreenplayMeta = z.infer<typeof screenplayMetaSchema>;
export type TextRun = z.infer<typeof textRunSchema>;
export type PageStart = z.infer<typeof pageStartSchema>;
export type Breakdown = z.infer<typeof breakdownSchema>;
export type SceneData = z.infer<typeof sceneDataSchema>;
export type SceneHeadingElement = z.infer<typeof sceneHeadingSchema>;
export type TextElement = z.infer<typeof textElementSchema>;
export type SectionElement = z.infer<typeof sectionSchema>;
export type ChoiceElement = z.infer<typeof choiceSchema>;
export type PageBreakElement = z.infer<typeof pageBreakSchema>;
export type ImageElement = z.infer<typeof imageElementSchema>;
export type ScriptElement = z.infer<typeof scriptElementSchema>;
export type ScreenplayContent = z.infer<typeof screenplayContentSchema>;
