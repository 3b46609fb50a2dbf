/** Whether the window is narrow enough for the compact layout (it follows the window's width). */
import { useEffect, useState } from 'react';
import { compactQuery } from './layout';

export function useCompact(): boolean {
  const query = typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(compactQuery) : null;
  const [compact, setCompact] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const change = () => setCompact(query.matches);
    query.addEventListener('change', change);
    return () => query.removeEventListener('change', change);
  }, [query]);
  return compact;
}
