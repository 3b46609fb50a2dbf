/** The form of a small dialog: submitting it, or Enter in one of its text fields, runs `onSubmit`. */
import type { FormEvent, ReactNode } from 'react';
import styles from './LibraryView.module.css';

export function DialogForm({ onSubmit, children }: { onSubmit: (event: FormEvent) => void; children: ReactNode }) {
  return (
    <form
      className={styles.form}
      noValidate
      onSubmit={onSubmit}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target instanceof HTMLInputElement) onSubmit(event);
      }}
    >
      {children}
    </form>
  );
}
