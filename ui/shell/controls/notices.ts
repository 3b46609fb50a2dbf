/** The notices chunk: the licence notices of the bundled software, generated at build time. */
import text from 'virtual:quillhaven-notices';

export const noticesText: string = text;
