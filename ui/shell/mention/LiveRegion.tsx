import styles from './mention.module.css';

/** A visually hidden status line, announced politely and as a whole. */
export function LiveRegion({ message }: { message: string }) {
  return (
    <span className={styles.visuallyHidden} role="status" aria-live="polite" aria-atomic="true">
      {message}
    </span>
  );
}
