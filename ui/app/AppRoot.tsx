/**
 * The root of the interface: texts, the locale of the accessible controls, the services and
 * stores (the account store also for the account views), and beside the frame the theme, the
 * shortcuts and the close guard, which stay in place when a view fails to render.
 */
import { I18nProvider } from 'react-aria-components';
import { I18nextProvider } from 'react-i18next';
import { AccountStoreProvider } from '../account/AccountContext';
import { localeForLanguage, type Language, type TextService } from '../i18n/textService';
import { CloseGuard } from '../shell/CloseGuard';
import { RenderErrorBoundary } from '../shell/controls/errors';
import { AppFrame } from './AppFrame';
import { AppShortcuts } from './AppShortcuts';
import { AppProvider } from './AppProvider';
import { flushOpenDocuments } from '../shell/openDocuments';
import type { AppRouter } from './routes';
import type { Services, Stores } from '../shell/services';
import { ThemeSync } from './ThemeSync';

/** Without a `router`, the routed views use the page's own router. */
export type AppRootProps = { services: Services; stores: Stores; texts: TextService; language: Language; router?: AppRouter };

export function AppRoot({ services, stores, texts, language, router }: AppRootProps) {
  return (
    <I18nextProvider i18n={texts}>
      <I18nProvider locale={localeForLanguage(language)}>
        <AppProvider services={services} stores={stores}>
          <AccountStoreProvider store={stores.account}>
            <ThemeSync />
            <AppShortcuts />
            <CloseGuard
              platform={services.platform}
              currentSession={() => stores.workspace.getState().session}
              flushAllDocs={flushOpenDocuments}
              onSaved={(listener) =>
                stores.workspace.subscribe((state, previous) => {
                  if (state.saveStatus !== previous.saveStatus && state.saveStatus.state === 'saved') listener();
                })
              }
            />
            <RenderErrorBoundary>
              <AppFrame router={router} />
            </RenderErrorBoundary>
          </AccountStoreProvider>
        </AppProvider>
      </I18nProvider>
    </I18nextProvider>
  );
}
