/**
 * The project's structure in the navigator: one entry per screenplay, or per season its episodes;
 * the open document is marked current and choosing an entry opens it.
 */
import { useTranslation } from 'react-i18next';
import { isSeriesKind } from '../../documents/projectInputs';
import type { ProjectStructure } from '../../shell/records';
import type { ScriptFormat } from '../../screenplay/contentSchema';
import styles from './workspace.module.css';
import { drawnText } from '../../shell/truncateText';

type Props = { structure: ProjectStructure; documentId: string | null; scriptFormat: ScriptFormat; onOpen: (documentId: string) => void };

function Entry({ label, current, onOpen }: { label: string; current: boolean; onOpen: () => void }) {
  return (
    <li>
      <button type="button" className={styles.structureEntry} aria-current={current ? 'page' : undefined} onClick={onOpen}>
        {label}
      </button>
    </li>
  );
}

export function StructureList({ structure, documentId, scriptFormat, onOpen }: Props) {
  const { t } = useTranslation();
  const noun = t(`scriptNouns.${scriptFormat}`);
  return (
    <section className={styles.structure} aria-labelledby="structure-title">
      <h2 id="structure-title" className={styles.sectionTitle}>
        {t('workspace.projectStructure')}
      </h2>
      {isSeriesKind(structure.kind) ? (
        structure.seasons.map((season) => (
          <div key={season.id}>
            <h3 className={styles.subTitle}>{drawnText(season.title) || t('workspace.structure.season', { number: season.number })}</h3>
            <ul className={styles.structureList}>
              {season.episodes.map((episode) => (
                <Entry
                  key={episode.id}
                  label={`${episode.number} ${drawnText(episode.title) || t('workspace.structure.episode', { number: episode.number })}`}
                  current={episode.documentId === documentId}
                  onOpen={() => onOpen(episode.documentId)}
                />
              ))}
            </ul>
          </div>
        ))
      ) : (
        <ul className={styles.structureList}>
          {structure.documents.map((document) => (
            <Entry key={document.id} label={noun} current={document.id === documentId} onOpen={() => onOpen(document.id)} />
          ))}
        </ul>
      )}
    </section>
  );
}
