/**
 * Keeps the document's theme on the setting and the system preference, applied before the
 * browser paints, and gives the native window the same theme: null (follow the system) for
 * "system", else the setting.
 */
import { useEffect, useLayoutEffect, useSyncExternalStore } from 'react';
import { resolveTheme } from '../shell/settings';
import { applyTheme, darkSchemeQuery } from '../shell/theme';
import { useSettingsStore } from '../shell/frame';
import { useServices } from '../shell/services';

function subscribeDark(onChange: () => void): () => void {
  const query = window.matchMedia(darkSchemeQuery);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

const readDark = () => window.matchMedia(darkSchemeQuery).matches;

export function ThemeSync() {
  const { platform } = useServices();
  const theme = useSettingsStore((state) => state.settings['appearance.theme']);
  const prefersDark = useSyncExternalStore(subscribeDark, readDark);

  useLayoutEffect(() => {
    applyTheme(resolveTheme(theme, prefersDark));
  }, [theme, prefersDark]);

  useEffect(() => {
    platform.setNativeTheme(theme === 'system' ? null : theme).catch((failure: unknown) => {
      console.warn('Native window theme could not be set.', failure);
    });
  }, [platform, theme]);

  return null;
}
