/**
 * The limits beyond which the readers refuse a file as too large, and the messages that tell
 * which one it was: small enough for the page to name the cause without loading a reader.
 */

/** Markup nested deeper than this is refused before a parser builds a tree of it. */
export const maxMarkupDepth = 256;
export const nestingRefusal = 'nesting';

/** More documents than any Celtx project holds; a manifest listing more is refused before parsing. */
export const maxCeltxDocuments = 1000;
export const documentsRefusal = 'documents';

/** Entries of one ZIP archive. */
export const zipMaxEntries = 10000;
export const entriesRefusal = 'ZIP: too many entries';

/** Elements of all scripts of one file together (a script of 600 pages has about 12,000). */
export const maxImportElements = 30_000;
export const elementsRefusal = 'elements';

/** The messages of the import's own work and time limits. */
export const workRefusals: readonly string[] = ['work budget', 'time limit'];
