/**
 * Moving the focus between the window's regions: elements marked with the attribute
 * "data-region", in document order, skipping those not on screen; the move wraps around.
 */

function isVisible(element: HTMLElement): boolean {
  if (element.hidden || element.closest('[hidden]')) return false;
  return element.getClientRects().length > 0;
}

export function focusRegion(direction: 1 | -1, root: ParentNode = document): boolean {
  const regions = [...root.querySelectorAll<HTMLElement>('[data-region]')].filter(isVisible);
  if (regions.length === 0) return false;
  const active = document.activeElement;
  const current = regions.findIndex((region) => active !== null && region.contains(active));
  const from = current === -1 ? (direction === 1 ? -1 : 0) : current;
  const next = regions[(from + direction + regions.length) % regions.length] as HTMLElement;
  if (!next.hasAttribute('tabindex') && next.tabIndex < 0) next.setAttribute('tabindex', '-1');
  next.focus();
  return true;
}
