/**
 * The master/detail layout of the list-and-details views: the classes of both panes and their
 * parts, and a component that places the two panes.
 */
import type { ReactNode } from 'react';
import { cx } from './classes';
import styles from './MasterDetail.module.css';

export const masterDetail = styles;

export function MasterDetail({ list, detail, className }: { list: ReactNode; detail: ReactNode; className?: string }) {
  return (
    <div className={cx(styles.root, className)}>
      <div className={styles.listPane}>{list}</div>
      <div className={styles.detailPane}>
        <div className={styles.detail}>{detail}</div>
      </div>
    </div>
  );
}
