/** Tooltips and key chips: a label, and a shortcut label in a key chip, below the trigger. */
import type { ReactElement, ReactNode } from 'react';
import { Tooltip as AriaTooltip, TooltipTrigger } from 'react-aria-components';
import { cx } from './classes';
import styles from './controls.module.css';

export const tooltipOpenDelayMs = 600;
export const tooltipCloseDelayMs = 80;

export type TooltipProps = {
  label: string;
  shortcutLabel?: string;
  /** The trigger: one focusable react-aria element. */
  children: ReactElement;
};

export function Tooltip({ label, shortcutLabel, children }: TooltipProps) {
  return (
    <TooltipTrigger delay={tooltipOpenDelayMs} closeDelay={tooltipCloseDelayMs}>
      {children}
      <AriaTooltip placement="bottom" offset={6} className={styles.tooltip}>
        <span>{label}</span>
        {shortcutLabel ? <Kbd>{shortcutLabel}</Kbd> : null}
      </AriaTooltip>
    </TooltipTrigger>
  );
}

export function Kbd({ children, className }: { children: ReactNode; className?: string }) {
  return <kbd className={cx(styles.kbd, className)}>{children}</kbd>;
}

export type OverlineProps = {
  elementType?: 'span' | 'div' | 'p' | 'h2' | 'h3' | 'h4';
  id?: string;
  className?: string;
  children: ReactNode;
};

export function Overline({ elementType: Element = 'span', id, className, children }: OverlineProps) {
  return (
    <Element id={id} className={cx(styles.overline, className)}>
      {children}
    </Element>
  );
}
