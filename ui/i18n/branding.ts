/**
 * The interface's copy of the built-in branding record. `productName` is the default variable of
 * every text; the other two fields are carried for completeness and not read by the interface.
 */
export const branding = {
  productName: 'Quillhaven',
  identifier: 'net.quillhaven.desktop',
  projectFileExtension: 'quillhaven',
} as const;

export type Branding = typeof branding;
