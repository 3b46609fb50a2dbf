/** Texts of the collaborators present in a cloud project. */
import type { SameKeys, TextGroup } from './table';

export const presenceGerman = {
  label: 'Auch im Projekt: {{names}}',
  inScript: '{{name}}, in „{{title}}“',
  inProject: '{{name}}, im Projekt',
} satisfies TextGroup;

export const presenceEnglish: SameKeys<typeof presenceGerman> = {
  label: 'Also in the project: {{names}}',
  inScript: '{{name}}, in “{{title}}”',
  inProject: '{{name}}, in the project',
};
