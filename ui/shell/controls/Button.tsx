/**
 * The text button in four variants and two sizes, a react-aria button: press, focus and keyboard
 * handling come from there; the states are styled through its data attributes. The icon buttons
 * with their tooltips are a module of their own (IconButton.tsx), so a view with text buttons only
 * loads no tooltip code.
 */
import { Button as AriaButton, type ButtonProps as AriaButtonProps } from 'react-aria-components';
import { cx } from './classes';
import styles from './controls.module.css';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';
export type ButtonProps = Omit<AriaButtonProps, 'className'> & {
  variant?: ButtonVariant;
  size?: 'sm' | 'md';
  className?: string;
};

export function Button({ variant = 'secondary', size = 'md', className, ...rest }: ButtonProps) {
  return (
    <AriaButton
      {...rest}
      className={cx(styles.button, styles[variant], size === 'sm' && styles.small, className)}
      data-variant={variant}
    />
  );
}
