/**
 * Controls drawn many times over in the folder, such as in every season's head, as plain buttons
 * with the looks of the shared ones: a small text button, and an icon button named by its label
 * whose tooltip is made only while it shows. The icon button's tooltip opens as the shared one
 * does: on hover after the same delay, at once on keyboard focus; it closes on leaving, on blur,
 * on a press and on Escape. A disabled button shows no tooltip.
 */
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Tooltip, TooltipTrigger } from 'react-aria-components';
import { cx } from '../shell/controls/classes';
import { PlainButton as SharedPlainButton } from '../shell/controls/PlainButton';
import { tooltipCloseDelayMs, tooltipOpenDelayMs } from '../shell/controls/Tooltip';
import controls from '../shell/controls/controls.module.css';
import styles from './folder.module.css';

/** The shared small secondary button's look. */
export function PlainButton({ label, isDisabled, onPress, children }: { label?: string; isDisabled?: boolean; onPress(): void; children: ReactNode }) {
  return (
    <SharedPlainButton size="sm" label={label} isDisabled={isDisabled} onPress={onPress}>
      {children}
    </SharedPlainButton>
  );
}

type PlainIconButtonProps = {
  icon: ReactNode;
  label: string;
  isDisabled?: boolean;
  onPress(): void;
};

/** The shared small icon button's look, with its tooltip. */
export function PlainIconButton({ icon, label, isDisabled, onPress }: PlainIconButtonProps) {
  const ref = useRef<HTMLButtonElement | null>(null);
  const tooltipId = useId();
  const [open, setOpen] = useState(false);
  const timer = useRef(0);
  const later = (next: boolean, delay: number) => {
    clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setOpen(next), delay);
  };
  const now = (next: boolean) => {
    clearTimeout(timer.current);
    setOpen(next);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  const shown = open && !isDisabled;

  return (
    <>
      <button
        ref={ref}
        type="button"
        aria-label={label}
        aria-describedby={shown ? tooltipId : undefined}
        disabled={isDisabled}
        className={cx(controls.iconButton, controls.iconSmall, styles.plainIcon)}
        onClick={() => {
          now(false);
          onPress();
        }}
        onPointerEnter={(event) => event.pointerType !== 'touch' && later(true, tooltipOpenDelayMs)}
        onPointerLeave={() => later(false, tooltipCloseDelayMs)}
        onPointerDown={() => now(false)}
        onFocus={(event) => event.currentTarget.matches(':focus-visible') && now(true)}
        onBlur={() => now(false)}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && open) {
            event.stopPropagation();
            now(false);
          }
        }}
      >
        {icon}
      </button>
      {shown ? (
        <TooltipTrigger isOpen onOpenChange={(next) => !next && now(false)}>
          <Tooltip triggerRef={ref} placement="bottom" offset={6} className={controls.tooltip}>
            <span id={tooltipId}>{label}</span>
          </Tooltip>
        </TooltipTrigger>
      ) : null}
    </>
  );
}
