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

/** Markup of one XML part, counted as its "<" characters before any parser sees it. */
export const maxXmlTags = 1_500_000;
export const markupRefusal = 'markup';

/** Bytes of one ZIP entry unpacked, of all entries of one archive, and of one markup part (XML, HTML, SVG). */
export const zipEntryLimit = 32 * 1024 * 1024;
export const zipTotalLimit = 128 * 1024 * 1024;
export const maxMarkupBytes = 8 * 1024 * 1024;
export const entrySizeRefusal = 'ZIP: entry too large';
export const archiveSizeRefusal = 'ZIP: archive too large';
export const markupSizeRefusal = 'ZIP: markup part too large';

/** Entries of one ZIP archive. */
export const zipMaxEntries = 10000;
export const entriesRefusal = 'ZIP: too many entries';

/** Elements of all scripts of one file together (a script of 600 pages has about 12,000). */
export const maxImportElements = 30_000;
export const elementsRefusal = 'elements';

/** Characters of all scripts of one file together (a script of 600 pages holds about a million). */
export const maxScriptCharacters = 2_000_000;
/** Changes of emphasis (runs beyond each element's first) of all scripts of one file together. */
export const maxEmphasisChanges = 40_000;
/**
 * Characters of a text file (Fountain, plain text), checked before it is parsed: markup and blank
 * lines never double a script's text, so a text of more holds more script than one file may.
 */
export const maxTextCharacters = 2 * maxScriptCharacters;
export const textLengthRefusal = 'text length';

/** The messages of the import's own work and time limits. */
export const workRefusal = 'work budget';
export const timeRefusal = 'time limit';
