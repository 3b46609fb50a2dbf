/**
 * The square icon button with its tooltip, and the icon toggle: react-aria buttons like the text
 * button, styled through the same sheet.
 */
import type { ReactNode } from 'react';
import { Button as AriaButton, ToggleButton, type ToggleButtonProps } from 'react-aria-components';
import { cx } from './classes';
import { Tooltip } from './Tooltip';
import styles from './controls.module.css';

export type IconButtonProps = {
  icon: ReactNode;
  label: string;
  shortcutLabel?: string;
  size?: 'sm' | 'md';
  isDisabled?: boolean;
  onPress?: () => void;
  className?: string;
};

export function IconButton({ icon, label, shortcutLabel, size = 'md', isDisabled, onPress, className }: IconButtonProps) {
  return (
    <Tooltip label={label} shortcutLabel={shortcutLabel}>
      <AriaButton
        aria-label={label}
        isDisabled={isDisabled}
        onPress={onPress}
        className={cx(styles.iconButton, size === 'sm' && styles.iconSmall, className)}
      >
        {icon}
      </AriaButton>
    </Tooltip>
  );
}

export type IconToggleProps = IconButtonProps & {
  isSelected?: boolean;
  onChange?: ToggleButtonProps['onChange'];
};

export function IconToggle({
  icon,
  label,
  shortcutLabel,
  size = 'md',
  isDisabled,
  onPress,
  isSelected,
  onChange,
  className,
}: IconToggleProps) {
  return (
    <Tooltip label={label} shortcutLabel={shortcutLabel}>
      <ToggleButton
        aria-label={label}
        isDisabled={isDisabled}
        onPress={onPress}
        isSelected={isSelected}
        onChange={onChange}
        className={cx(styles.iconButton, styles.toggle, size === 'sm' && styles.iconSmall, className)}
      >
        {icon}
      </ToggleButton>
    </Tooltip>
  );
}

/** The icon size that fits a button size. */
export const iconSize = (size: 'sm' | 'md' = 'md') => (size === 'sm' ? 14 : 16);
