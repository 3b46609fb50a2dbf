/**
 * The toolbar's writing aids menu: the sprint (start, show, end), the typewriter mode and the
 * character highlights. While a sprint runs the button shows its clock, words and progress.
 */
import { PencilLine } from '@phosphor-icons/react';
import type { Key } from 'react';
import { Header, MenuSection as AriaMenuSection, MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { highlightColorOf, highlightsOf, toggleHighlight } from '../../screenplay/highlights';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { Button, Menu, MenuItem, MenuPopover, Tooltip } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { nextFrame, useWritingSession } from '../ui/hooks';
import { useSecondTick } from './SprintDialog';
import { stopSprint } from './sprintControl';
import { asSprint, clockText, sprintProgress, sprintRemaining } from './sprints';
import styles from '../writing.module.css';

export function WritingAidsMenu() {
  const { t } = useTranslation();
  const stores = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const sprint = asSprint(useWorkspaceStore((state) => state.sprint));
  const highlights = useWorkspaceStore((state) => state.highlights);
  const typewriter = useSettingsStore((state) => state.settings['editor.typewriter']);
  const characters = useOpenDocumentField(session, (state) => state.index.characters, []);
  const now = useSecondTick(sprint !== null);
  if (session === null) return null;
  const marked = highlightsOf(highlights, projectId);
  const at = sprint === null ? now : Math.max(now, sprint.startedAt);
  const time = sprint === null ? '' : clockText(sprintRemaining(sprint, at));
  const words = sprint === null ? '' : t('writingAids.sprint.words', { count: sprint.words });
  const workspace = stores.workspace.getState();

  const onAction = (key: Key) => {
    const id = String(key);
    if (id === 'sprint:open') workspace.setSprintDialog('start');
    else if (id === 'sprint:stop') stopSprint(stores);
    else if (id === 'view:typewriter') {
      stores.settings.getState().set('editor.typewriter', !typewriter);
      nextFrame(() => session.focus?.());
    } else if (id === 'characters:clear') workspace.setHighlights({ projectId, characters: [] });
    else if (id.startsWith('character:') && projectId !== null) workspace.setHighlights(toggleHighlight(stores.workspace.getState().highlights, projectId, id.slice('character:'.length)));
  };
  const selected = [...(typewriter ? ['view:typewriter'] : []), ...marked.map((character) => `character:${character.name}`)];

  return (
    <MenuTrigger>
      {/* In a narrow bar only the icon shows: the name comes as a tooltip. */}
      <Tooltip label={sprint === null ? t('writingAids.menu.button') : t('writingAids.menu.running', { time, words })}>
      <Button
        variant="ghost"
        size="sm"
        aria-label={sprint === null ? t('writingAids.menu.button') : t('writingAids.menu.running', { time, words })}
        className={styles.aidsButton}
      >
        <PencilLine size={14} aria-hidden="true" />
        {sprint === null ? (
          <span className={styles.toolLabel}>{t('writingAids.menu.button')}</span>
        ) : (
          <>
            <span data-testid="sprint-clock" className={styles.sprintTime}>{time}</span>
            <span className={`${styles.muted} ${styles.sprintWords}`}>{words}</span>
            <span className={styles.track} aria-hidden="true">
              <span style={{ width: `${(sprintProgress(sprint, at) * 100).toFixed(1)}%` }} />
            </span>
          </>
        )}
      </Button>
      </Tooltip>
      <MenuPopover placement="bottom end">
        <Menu onAction={onAction} aria-label={t('writingAids.menu.button')}>
          <AriaMenuSection>
            <Header className={styles.menuHeader}>{t('writingAids.menu.sprint')}</Header>
            <MenuItem
              id="sprint:open"
              label={sprint === null ? t('writingAids.sprint.startItem') : t('writingAids.sprint.show')}
              description={sprint === null ? t('writingAids.sprint.startDescription') : t('writingAids.sprint.runningDescription', { time, words })}
            />
            {sprint !== null ? <MenuItem id="sprint:stop" label={t('writingAids.sprint.stop')} /> : null}
          </AriaMenuSection>
          <AriaMenuSection selectionMode="multiple" shouldCloseOnSelect selectedKeys={selected.filter((key) => key === 'view:typewriter')}>
            <Header className={styles.menuHeader}>{t('writingAids.menu.view')}</Header>
            <MenuItem id="view:typewriter" label={t('writingAids.typewriter.label')} description={t('writingAids.typewriter.description')} />
          </AriaMenuSection>
          <AriaMenuSection selectionMode="multiple" shouldCloseOnSelect={false} selectedKeys={selected.filter((key) => key !== 'view:typewriter')}>
            <Header className={styles.menuHeader}>{t('writingAids.highlight.section')}</Header>
            {characters.length === 0 ? (
              <MenuItem id="characters:none" label={t('writingAids.highlight.empty')} isDisabled />
            ) : (
              characters.map((character) => {
                const color = highlightColorOf(highlights, projectId, character.name);
                return (
                  <MenuItem
                    key={character.name}
                    id={`character:${character.name}`}
                    label={character.name}
                    description={
                      color === null
                        ? t('inspector.cues', { count: character.cueCount })
                        : t('writingAids.highlight.marked', { color: t(`inspector.colors.${color}`) })
                    }
                  />
                );
              })
            )}
          </AriaMenuSection>
          {marked.length > 0 ? (
            <AriaMenuSection>
              <MenuItem id="characters:clear" label={t('writingAids.highlight.clear')} />
            </AriaMenuSection>
          ) : null}
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );
}
