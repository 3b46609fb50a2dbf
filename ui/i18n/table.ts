/**
 * The shape of a text table: nested groups whose leaves are texts. The English table is typed
 * against the German one, so a key present in one language only fails the type check.
 */
export type TextGroup = { readonly [segment: string]: string | TextGroup };

/** The same nesting as `T`, with every leaf widened to a text. */
export type SameKeys<T> = { readonly [K in keyof T]: T[K] extends string ? string : SameKeys<T[K]> };
