/**
 * The fatal error view and the boundary that shows it: a rendering error below the boundary is
 * logged once and replaces the content until the page is reloaded.
 */
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PlainButton } from './PlainButton';
import styles from './FatalErrorView.module.css';

function describe(error: unknown): string {
  if (error instanceof Error) return error.stack || error.message;
  return String(error);
}

export function FatalErrorView({ error, onReload }: { error: unknown; onReload?: () => void }) {
  const { t } = useTranslation();
  const reload = onReload ?? (() => window.location.reload());
  return (
    <div role="alert" className={styles.view}>
      <div className={styles.card}>
        <h1 className={styles.title}>{t('app.fatalError.title')}</h1>
        <p className={styles.body}>{t('app.fatalError.body')}</p>
        <div>
          <PlainButton variant="primary" onPress={reload}>
            {t('app.fatalError.reload')}
          </PlainButton>
        </div>
        <details className={styles.details}>
          <summary>{t('app.fatalError.details')}</summary>
          <pre className={styles.stack}>{describe(error)}</pre>
        </details>
      </div>
    </div>
  );
}

type BoundaryState = { failed: boolean; error: unknown };

export class RenderErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { failed: true, error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Unhandled rendering error', error, info.componentStack);
  }

  override render() {
    return this.state.failed ? <FatalErrorView error={this.state.error} /> : this.props.children;
  }
}
