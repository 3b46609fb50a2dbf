/** The empty application frame: top bar and the product's word mark, until the views arrive. */
import { branding } from '../i18n/branding';
import styles from './FramePlaceholder.module.css';

export function FramePlaceholder() {
  return (
    <div className={styles.frame}>
      <header className={styles.topbar} />
      <main className={styles.stage}>
        <h1 className={styles.wordmark}>{branding.productName}</h1>
      </main>
    </div>
  );
}
