/** Drawing an editor's sliced change to its end under Vitest's fake timers. */
import type { Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import { expect, vi } from 'vitest';
import { nextTask } from '../../shell/nextTask';
import { isRemoteSlice } from '../extensions/remoteSlices';

/** Whether the editor is still drawing a change in slices. */
export const busy = (editor: Editor) => editor.view.dom.hasAttribute('aria-busy');

/** Runs the slices (a task and a frame's wait each) until the editor is no longer busy: the count of slices drawn. */
export async function drawSlices(editor: Editor): Promise<number> {
  let slices = 0;
  const count = ({ transaction }: { transaction: Transaction }) => {
    if (isRemoteSlice(transaction)) slices += 1;
  };
  editor.on('transaction', count);
  for (let round = 0; round < 200 && busy(editor); round += 1) {
    await nextTask();
    await vi.advanceTimersByTimeAsync(100);
  }
  editor.off('transaction', count);
  expect(busy(editor)).toBe(false);
  return slices;
}
