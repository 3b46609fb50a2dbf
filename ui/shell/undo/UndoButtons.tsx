/** The undo and redo buttons of a view, with their shortcut labels in the tooltips. */
import { ArrowUUpLeft, ArrowUUpRight } from '@phosphor-icons/react';
import { IconButton, iconSize } from '../controls/IconButton';
import { cx } from '../controls/classes';
import { useShortcutFormatter } from '../shortcuts/useShortcutLabel';
import type { UndoNames, UndoState } from './types';
import styles from './UndoButtons.module.css';

export type UndoButtonsProps = {
  state: UndoState;
  names: UndoNames;
  size?: 'sm' | 'md';
  className?: string;
};

export function UndoButtons({ state, names, size = 'sm', className }: UndoButtonsProps) {
  const shortcut = useShortcutFormatter();
  return (
    <div className={cx(styles.row, className)}>
      <IconButton
        icon={<ArrowUUpLeft size={iconSize(size)} aria-hidden="true" />}
        label={names.undo}
        shortcutLabel={shortcut('editor.undo')}
        size={size}
        isDisabled={!state.canUndo}
        onPress={() => state.undo()}
      />
      <IconButton
        icon={<ArrowUUpRight size={iconSize(size)} aria-hidden="true" />}
        label={names.redo}
        shortcutLabel={shortcut('editor.redo')}
        size={size}
        isDisabled={!state.canRedo}
        onPress={() => state.redo()}
      />
    </div>
  );
}
