/**
 * The text button's looks and variants on a native button, for the views the page draws before
 * the accessible controls' code is in (the sign-in screen, the update notice, the failure view)
 * and for controls drawn many times over. Its states are the native ones: hover, press, keyboard
 * focus and disabled, styled like the shared button's.
 */
import type { ReactNode } from 'react';
import type { ButtonVariant } from './Button';
import { cx } from './classes';
import styles from './controls.module.css';

export type PlainButtonProps = {
  variant?: ButtonVariant;
  size?: 'sm' | 'md';
  /** The accessible name, where the text alone does not say it. */
  label?: string;
  isDisabled?: boolean;
  onPress(): void;
  className?: string;
  children: ReactNode;
};

export function PlainButton({ variant = 'secondary', size = 'md', label, isDisabled, onPress, className, children }: PlainButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={isDisabled}
      className={cx(styles.button, styles.plain, styles[variant], size === 'sm' && styles.small, className)}
      data-variant={variant}
      onClick={onPress}
    >
      {children}
    </button>
  );
}
