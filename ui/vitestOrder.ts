import { BaseSequencer, type TestSpecification } from 'vitest/node';

// The files that take longest on two cores, longest first. Without results of an earlier run
// (a fresh clone) Vitest starts the largest files first, and the editor's model test, a short
// file that runs for most of a minute, came last and kept one core alone at the end.
const slowFiles = [
  'editor/editorModel.test.ts',
  'editor/extensions/groupedBinding.test.ts',
  'production/typedNumberFields.test.tsx',
  'cloud/projectSync.test.ts',
  'editor/workspace/WorkspaceView.test.tsx',
  'production/tasks/TasksView.test.tsx',
  'editor/extensions/childSync.test.ts',
  'page.browser.test.ts',
  'editor/extensions/remoteSlices.test.ts',
  'library/views.test.tsx',
  'production/availability/AvailabilityRequestDialog.test.tsx',
  'editor/pageView/renderWindow.test.ts',
  'editor/pageView/plugins.test.ts',
  'production/callsheets/CallSheetDialog.test.tsx',
  'production/green/GreenView.test.tsx',
];

/** Vitest's own order, the files named above first. */
export class SlowFirstSequencer extends BaseSequencer {
  override async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const sorted = await super.sort(files);
    const rank = (file: TestSpecification) => {
      const at = slowFiles.findIndex((name) => file.moduleId.endsWith(`/${name}`));
      return at < 0 ? slowFiles.length : at;
    };
    // Array.prototype.sort is stable: the rest keep Vitest's order.
    return sorted.sort((a, b) => rank(a) - rank(b));
  }
}
