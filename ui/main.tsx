/**
 * Entry of the embedded interface. For now it applies theme and language and renders the empty
 * frame; then it asks the desktop host to show the main window, which the host creates hidden.
 */
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { resolveLanguage } from './i18n/textService';
import { desktopBridge } from './shell/bridge';
import { FramePlaceholder } from './shell/FramePlaceholder';
import { resolveTheme } from './shell/settings';
import { applyTheme, darkSchemeQuery } from './shell/theme';
import './shell/global.css';

const afterTwoFrames = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

async function start(root: HTMLElement) {
  const bridge = desktopBridge();
  const dark = window.matchMedia(darkSchemeQuery);
  applyTheme(resolveTheme('system', dark.matches));
  dark.addEventListener('change', (event) => applyTheme(resolveTheme('system', event.matches)));
  document.documentElement.lang = resolveLanguage('system');

  createRoot(root).render(
    <StrictMode>
      <FramePlaceholder />
    </StrictMode>,
  );

  await afterTwoFrames();
  if (bridge) {
    try {
      await bridge.window.show();
      await bridge.window.setFocus();
    } catch (failure) {
      console.error('Main window could not be shown.', failure);
    }
  }
}

const root = document.getElementById('root');
if (root) void start(root);
