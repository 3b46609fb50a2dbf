/** Shortcut labels in the current language: "Strg+Umschalt+L" in German, "⌘⇧L" on Apple systems. */
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { formatCommand, isApplePlatform, type ModifierNames, type ShortcutCommandId } from './shortcuts';

export function useShortcutFormatter(): (id: ShortcutCommandId) => string {
  const { t } = useTranslation();
  return useCallback(
    (id: ShortcutCommandId) => {
      const names: ModifierNames = { mod: t('keys.mod'), shift: t('keys.shift'), alt: t('keys.alt') };
      return formatCommand(id, names, isApplePlatform());
    },
    [t],
  );
}

export function useShortcutLabel(id: ShortcutCommandId): string {
  return useShortcutFormatter()(id);
}
