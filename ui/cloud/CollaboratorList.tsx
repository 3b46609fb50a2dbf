/**
 * The other users in the open cloud project, as coloured circles with their initials: the first
 * four, then "+" and the number of the others. Names are peers' text and only ever go in as text.
 */
import { useTranslation } from 'react-i18next';
import type { ProjectStructure } from '../shell/records';
import { initialsOf, type PresenceUser } from './presenceUser';
import { useCollaborators } from './useCollaborators';
import styles from './CollaboratorList.module.css';

const shownCircles = 4;

export function CollaboratorList({ structure }: { structure: ProjectStructure }) {
  const { t, i18n } = useTranslation();
  const users = useCollaborators(structure.id, i18n.language === 'en' ? 'en-US' : 'de-DE');
  if (users.length === 0) return null;
  const describe = (user: PresenceUser) => {
    const script = user.documentId === null ? undefined : structure.documents.find((document) => document.id === user.documentId);
    return script ? t('cloud.presence.inScript', { name: user.name, title: script.title }) : t('cloud.presence.inProject', { name: user.name });
  };
  const shown = users.length > shownCircles ? users.slice(0, shownCircles) : users;
  const others = users.slice(shown.length);
  return (
    <ul className={styles.list} aria-label={t('cloud.presence.label', { names: users.map((user) => user.name).join(', ') })}>
      {shown.map((user) => {
        const text = describe(user);
        return (
          <li key={user.id} className={styles.circle} style={{ background: user.color }} title={text}>
            <span aria-hidden="true">{initialsOf(user.name)}</span>
            <span className="visually-hidden">{text}</span>
          </li>
        );
      })}
      {others.length > 0 && (
        <li className={`${styles.circle} ${styles.more}`} title={others.map(describe).join('\n')}>
          <span aria-hidden="true">+{others.length}</span>
          <span className="visually-hidden">{others.map(describe).join(', ')}</span>
        </li>
      )}
    </ul>
  );
}
