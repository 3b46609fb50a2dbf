/**
 * The top bar's short form: when its tools do not fit beside the breadcrumb and the view switcher,
 * the labelled tools show only their icons, each with its name as tooltip and accessible name.
 * The bar measures once for all of them; the tools read the outcome from the context.
 */
import { createContext, useContext, useLayoutEffect, useRef, useState, type ReactElement, type ReactNode, type RefObject } from 'react';
import { Tooltip as AriaTooltip, TooltipTrigger } from 'react-aria-components';
import { tooltipCloseDelayMs, tooltipOpenDelayMs } from './Tooltip';
import controls from './controls.module.css';

/** How the bar fits its tools: with their labels, as icons, or narrow (icons, a shorter breadcrumb and the views as a list). */
export type BarFit = 'labelled' | 'icons' | 'narrow';
const fits: readonly BarFit[] = ['labelled', 'icons', 'narrow'];

const ShortBar = createContext(false);
export const ShortBarProvider = ShortBar.Provider;

/** Whether the top bar is short of room: its labelled tools show only their icons. */
export const useShortBar = (): boolean => useContext(ShortBar);

/**
 * How the bar of `bar` fits the tools of `end`. A form whose tools run past the end gives way to
 * the next; the bar's width that form would have needed is kept, so the form comes back only once
 * the bar is that wide again, and the bar never flips back and forth.
 */
export function useBarFit(bar: RefObject<HTMLElement | null>, end: RefObject<HTMLElement | null>): BarFit {
  const [fit, setFit] = useState(0);
  const shown = useRef(0);
  const needed = useRef<number[]>([]);
  useLayoutEffect(() => {
    const whole = bar.current;
    const node = end.current;
    if (whole === null || node === null || typeof ResizeObserver === 'undefined') return;
    const show = (next: number) => {
      shown.current = next;
      setFit(next);
    };
    const check = () => {
      const at = shown.current;
      const over = node.scrollWidth - node.clientWidth;
      if (over > 1 && at < fits.length - 1) {
        needed.current[at] = whole.clientWidth + over;
        show(at + 1);
      } else if (at > 0 && over <= 1 && whole.clientWidth >= (needed.current[at - 1] ?? Infinity)) show(at - 1);
    };
    // The bar's width follows the window; each tool's follows its text (a status, a count).
    const sizes = new ResizeObserver(check);
    const watch = () => {
      sizes.disconnect();
      sizes.observe(whole);
      sizes.observe(node);
      for (const tool of node.children) sizes.observe(tool);
    };
    const tools = new MutationObserver(watch);
    watch();
    tools.observe(node, { childList: true });
    return () => {
      sizes.disconnect();
      tools.disconnect();
    };
  }, [bar, end]);
  return fits[fit]!;
}

/** A labelled tool's text: shown, or in the short bar kept for assistive technology only. */
export function BarLabel({ children }: { children: ReactNode }) {
  return <span className={useShortBar() ? 'visually-hidden' : undefined}>{children}</span>;
}

/** The tooltip of a labelled tool, shown only while the short bar hides its text. The trigger is one react-aria button. */
export function BarTooltip({ label, children }: { label: string; children: ReactElement }) {
  const short = useShortBar();
  return (
    <TooltipTrigger isDisabled={!short} delay={tooltipOpenDelayMs} closeDelay={tooltipCloseDelayMs}>
      {children}
      <AriaTooltip placement="bottom" offset={6} className={controls.tooltip}>
        <span>{label}</span>
      </AriaTooltip>
    </TooltipTrigger>
  );
}
