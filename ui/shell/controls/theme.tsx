/** The theme controls: a three-way switch and a button that cycles through the settings. */
import { Desktop, Moon, Sun } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../frame';
import type { ThemeChoice } from '../settings';
import { useShortcutLabel } from '../shortcuts/useShortcutLabel';
import { IconButton, iconSize } from './IconButton';
import { SegmentedControl } from './inputs';

const order: readonly ThemeChoice[] = ['system', 'light', 'dark'];

/** The setting after the given one; anything outside the three starts over at "system". */
export function nextThemeChoice(current: unknown): ThemeChoice {
  const index = order.indexOf(current as ThemeChoice);
  return index === -1 ? 'system' : (order[(index + 1) % order.length] as ThemeChoice);
}

export function ThemeSwitch() {
  const { t } = useTranslation();
  const theme = useSettingsStore((state) => state.settings['appearance.theme']);
  const set = useSettingsStore((state) => state.set);
  return (
    <SegmentedControl
      label={t('theme.label')}
      hideLabel
      size="sm"
      value={theme}
      options={order.map((value) => ({ value, label: t(`theme.${value}`) }))}
      onChange={(value) => set('appearance.theme', value)}
    />
  );
}

const themeIcons = { system: Desktop, light: Sun, dark: Moon } as const;

export function ThemeCycleButton({ size = 'md' }: { size?: 'sm' | 'md' }) {
  const { t } = useTranslation();
  const theme = useSettingsStore((state) => state.settings['appearance.theme']);
  const set = useSettingsStore((state) => state.set);
  const shortcut = useShortcutLabel('app.toggleTheme');
  const Icon = themeIcons[theme] ?? Desktop;
  return (
    <IconButton
      icon={<Icon size={iconSize(size)} aria-hidden="true" />}
      label={`${t('theme.label')}: ${t(`theme.${theme}`)}`}
      shortcutLabel={shortcut}
      size={size}
      onPress={() => set('appearance.theme', nextThemeChoice(theme))}
    />
  );
}
