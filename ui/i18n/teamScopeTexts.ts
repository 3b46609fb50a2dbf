/** Texts of the library's team scope choice. */
import type { SameKeys } from './table';

export const teamScopeGerman = {
  filter: 'Projekte',
  all: 'Alle',
  personal: 'Persönlich',
};

export const teamScopeEnglish: SameKeys<typeof teamScopeGerman> = {
  filter: 'Projects',
  all: 'All',
  personal: 'Personal',
};
