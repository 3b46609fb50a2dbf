/**
 * A printed document's pages on screen: the same character grid the PDF writer draws, one line
 * per layout line at its row and column, bold runs in bold.
 */
import type { DocumentLayout } from '../screenplay/layout/layoutDocument';
import styles from './PrintedPages.module.css';

// A column is a tenth of an inch and a row a sixth: with 0.6em wide glyphs a row is 1em high.
const rowHeight = 1;

export function PrintedPages({ layout, label }: { layout: DocumentLayout; label: string }) {
  return (
    <div className={styles.pages} role="group" aria-label={label}>
      {layout.pages.map((page) => (
        <div key={page.number} className={styles.page} style={{ width: `${layout.columns}ch`, height: `${layout.rows * rowHeight}em` }} data-page={page.number}>
          {page.lines.map((line, index) => (
            <div key={index} className={styles.line} style={{ top: `${line.row * rowHeight}em`, left: `${line.column}ch` }}>
              {line.runs.map((run, k) =>
                run.marks?.includes('bold') === true ? (
                  <strong key={k} className={styles.bold}>
                    {run.text}
                  </strong>
                ) : (
                  <span key={k}>{run.text}</span>
                ),
              )}
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
