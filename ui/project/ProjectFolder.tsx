/**
 * The project folder: what the user sees of an open project before opening a screenplay. A
 * header with the project's kind, title, logline, facts and actions; the tabs named by the
 * route's `tab` query; and the overview with the screenplays season by season, the trash and the
 * roles. Every change runs through the workspace store, and the folder shows the structure the
 * store answers; a failed move, trash, restore or deletion shows as a notice.
 */
import { Suspense, createElement, lazy, memo, useCallback, useEffect, useMemo, useState, type ComponentType } from 'react';
import { ArrowLeft, PencilSimple, Plus } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { useServices, useStores } from '../shell/services';
import { pageEighths } from '../library/ProjectCard';
import { episodeDocumentKey, isSeriesKind, newDocumentFromContent, newEpisodeScreenplay } from '../documents/projectInputs';
import { useProjectCast } from '../library/projectCast';
import { lastEditedDocumentOf, loadLatestMeta, loadScriptSettings, namedScripts, projectScriptSettings, scriptNames } from '../documents/projectScripts';
import { StructureNameDialog } from '../library/StructureNameDialog';
import { ImportReading } from '../library/ImportReading';
import { useImportFile } from '../library/useImportFile';
import { roleKey } from '../material/roles';
import { useRoleProfiles } from '../material/useRoleProfiles';
import type { FormatProfile } from '../screenplay/contentSchema';
import { formatEighths } from '../screenplay/pageMeasures';
import { Button, Dialog, DialogActions, IconButton, relativeDateLabel, useDateLocale } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure, RenameTarget } from '../shell/records';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { AccessBanner } from '../cloud/AccessBanner';
import { ProjectCloudButton } from '../cloud/ProjectCloudButton';
import { aggregateCast, castEntries } from '../screenplay/cast';
import { CastSheet, RoleProfileDialog, type CastColumn } from './CastSheet';
import { draftGroup } from '../documents/drafts';
import { folderSlots } from './folderSlots';
import { episodeMoves, nextEpisodeNumber } from './episodeActions';
import { ChatTabLabel } from './chat/ChatTabLabel';
import { useChatProjectId } from './chat/useChat';
import { characterParam, chatTab, folderTabs, offeredTabs, selectedTab, type FolderTabViewProps } from '../documents/folderTabs';
import { useOverviewDrafts } from './overviewDrafts';
import { PlainButton, PlainIconButton } from './plainButtons';
import { filledIn, remembered, ScriptLedger, useLedgerFacts, type LedgerAction } from './ScriptLedger';
import { TabStrip } from './TabStrip';
import styles from './folder.module.css';

type Season = ProjectStructure['seasons'][number];
type Trashed = ProjectStructure['trash'][number];

export type ProjectFolderProps = {
  structure: ProjectStructure;
  onBack(): void;
  onOpenScript(documentId: string): void;
  onOpenScene(documentId: string, sceneId: string): void;
};

type FolderDialog = { kind: 'rename'; target: RenameTarget; title: string } | { kind: 'newEpisode'; season: Season } | { kind: 'newSeason' };
type OverviewDialog = { kind: 'addRole' } | { kind: 'delete'; trashed: Trashed };

const importEpisodesDialog = () => import('../library/ImportEpisodesDialog');
const ImportEpisodesDialog = lazy(async () => ({ default: (await importEpisodesDialog()).ImportEpisodesDialog }));

// The views of the other tabs, each fetched when its tab is first shown.
const tabViews = new Map<string, ComponentType<FolderTabViewProps>>(
  [...folderTabs, chatTab].flatMap((tab) => {
    const load = tab.load;
    return load ? [[tab.id, lazy(async () => ({ default: await load() }))] as const] : [];
  }),
);

export function ProjectFolder({ structure, onBack, onOpenScript, onOpenScene }: ProjectFolderProps) {
  const { t, i18n } = useTranslation();
  const { storage } = useServices();
  const [search, setSearch] = useSearchParams();
  const chatProjectId = useChatProjectId();
  const tabs = offeredTabs(chatProjectId !== null);
  const tab = selectedTab(tabs, search.get('tab'));
  const series = isSeriesKind(structure.kind);
  const { canEdit } = useProjectAccess();
  const [dialog, setDialog] = useState<FolderDialog | null>(null);
  const [importNotice, setImportNotice] = useState<string | null>(null);
  const imported = useImportFile(setImportNotice, importEpisodesDialog);
  const [importFormat, setImportFormat] = useState<FormatProfile | null>(null);
  const importing = imported.file !== null;
  useEffect(() => {
    if (!importing) return;
    let live = true;
    void loadLatestMeta(storage, structure).then((meta) => live && setImportFormat(meta?.formatProfile ?? null));
    return () => {
      live = false;
    };
    // The format is read once for each chosen file.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [importing, imported.counter, storage]);

  const seasonCount = structure.seasons.length;
  const episodeCount = structure.seasons.reduce((sum, season) => sum + season.episodes.length, 0);
  const scenes = structure.documents.reduce((sum, document) => sum + document.summary.sceneCount, 0);
  const pages = structure.documents.reduce((sum, document) => sum + document.summary.pageEstimate, 0);
  const facts = [
    ...(series ? [t('folder.seasons', { count: seasonCount }), t('library.episodes', { count: episodeCount })] : []),
    t('library.scenes', { count: scenes }),
    ...(pages > 0 ? [t('library.pages', { pages: formatEighths(pageEighths(pages)) })] : []),
  ].join(' · ');
  const filmScript = structure.primaryDocumentId ?? lastEditedDocumentOf(structure);
  const lastSeason = structure.seasons.at(-1);

  const seasonLabel = (season: Season) => season.title || t('workspace.structure.season', { number: season.number });
  const newEpisodeDocument = async (title: string) => {
    const settings = await loadScriptSettings(storage, structure, i18n.resolvedLanguage ?? i18n.language);
    const content = newEpisodeScreenplay(structure.title, title, settings.language, settings.pageFormat, settings.scriptFormat);
    return newDocumentFromContent(episodeDocumentKey, title, content);
  };

  const selectedView = tabViews.get(tab.id);
  const selectTab = (id: string) => {
    const next = new URLSearchParams(search);
    next.delete(characterParam);
    if (id === 'overview') next.delete('tab');
    else next.set('tab', id);
    setSearch(next, { replace: true });
  };
  const openFullProfile = (name: string) => {
    const next = new URLSearchParams(search);
    next.set('tab', 'characters');
    next.set(characterParam, name);
    setSearch(next, { replace: true });
  };

  return (
    <div className={styles.folder}>
      <header className={styles.header}>
        <div className={styles.headerTop}>
          <Button variant="ghost" size="sm" onPress={onBack}>
            <ArrowLeft size={14} aria-hidden="true" />
            {t('workspace.backToLibrary')}
          </Button>
        </div>
        <div className={styles.headerMain}>
          <div className={styles.identity}>
            <p className={styles.kind}>{t(`project.kind.${structure.kind}`)}</p>
            <div className={styles.titleRow}>
              <h1 className={styles.title} tabIndex={-1} title={structure.title} data-folder-heading>
                {structure.title}
              </h1>
              <IconButton
                icon={<PencilSimple size={16} aria-hidden="true" />}
                label={t('folder.renameProject')}
                isDisabled={!canEdit}
                onPress={() => setDialog({ kind: 'rename', target: { kind: 'project' }, title: structure.title })}
              />
            </div>
            {structure.logline !== '' ? <p className={styles.logline}>{structure.logline}</p> : null}
            <p className={styles.facts}>{facts}</p>
          </div>
          <div className={styles.actions}>
            <ProjectCloudButton structure={structure} />
            {folderSlots.tools.map((Tool, at) => (
              <Tool key={at} structure={structure} />
            ))}
            {series ? (
              <>
                <Button isDisabled={!canEdit || imported.reading} onPress={() => void imported.choose()}>
                  {t('folder.importEpisodes')}
                </Button>
                <Button isDisabled={!canEdit} onPress={() => setDialog({ kind: 'newSeason' })}>
                  {t('folder.newSeason')}
                </Button>
                {lastSeason ? (
                  <Button variant="primary" isDisabled={!canEdit} onPress={() => setDialog({ kind: 'newEpisode', season: lastSeason })}>
                    <Plus size={14} aria-hidden="true" />
                    {t('folder.newEpisode')}
                  </Button>
                ) : null}
              </>
            ) : filmScript !== null ? (
              <Button variant="primary" onPress={() => onOpenScript(filmScript)}>
                {t('folder.openScript')}
              </Button>
            ) : null}
          </div>
        </div>
      </header>
      <AccessBanner />
      {imported.reading && <ImportReading />}
      {importNotice !== null && (
        <p role="alert" className={styles.notice}>
          {importNotice}
        </p>
      )}
      <TabStrip
        label={t('folder.tabs.label')}
        tabs={tabs.map((each) => ({ id: each.id, label: each === chatTab && chatProjectId !== null ? <ChatTabLabel projectId={chatProjectId} /> : t(each.labelKey) }))}
        selectedId={tab.id}
        onSelect={selectTab}
      >
        {selectedView ? (
          <Suspense fallback={null}>{createElement(selectedView, { structure, onOpenScript, onOpenScene, onShowTab: selectTab, onShowCharacter: openFullProfile })}</Suspense>
        ) : (
          <Overview structure={structure} setDialog={setDialog} onOpenScript={onOpenScript} onOpenFullProfile={openFullProfile} />
        )}
      </TabStrip>
      <StructureDialogs
        dialog={dialog}
        canEdit={canEdit}
        seasonLabel={seasonLabel}
        onClose={() => setDialog(null)}
        newEpisodeDocument={newEpisodeDocument}
        onOpenScript={onOpenScript}
      />
      {imported.file !== null && (
        <Suspense fallback={null}>
          <ImportEpisodesDialog
            key={imported.counter}
            file={imported.file}
            seriesTitle={structure.title}
            seasons={structure.seasons}
            pageFormat={importFormat}
            onClose={imported.drop}
            onImported={imported.drop}
          />
        </Suspense>
      )}
    </div>
  );
}

type OverviewProps = {
  structure: ProjectStructure;
  setDialog(dialog: FolderDialog | null): void;
  onOpenScript(documentId: string): void;
  onOpenFullProfile(name: string): void;
};

function Overview({ structure, setDialog, onOpenScript, onOpenFullProfile }: OverviewProps) {
  const { t, i18n } = useTranslation();
  const locale = useDateLocale();
  const { workspace } = useStores();
  const { canEdit } = useProjectAccess();
  const drafts = useOverviewDrafts(structure);
  const facts = useLedgerFacts(drafts.documents);
  const scripts = useProjectCast(structure);
  const profiles = useRoleProfiles(structure.id);
  const [notice, setNotice] = useState<string | null>(null);
  const [selectedRole, setSelectedRole] = useState<string | null>(null);
  const [own, setOwn] = useState<OverviewDialog | null>(null);
  const series = isSeriesKind(structure.kind);
  const interfaceLanguage = i18n.resolvedLanguage ?? i18n.language;
  const seasonLabel = (season: Season) => season.title || t('workspace.structure.season', { number: season.number });
  const store = () => workspace.getState();

  const change = useCallback(
    (operation: () => Promise<unknown>) => {
      setNotice(null);
      operation().catch((failure: unknown) => setNotice(t('folder.changeError', { message: toStorageError(failure).message })));
    },
    [t],
  );

  // Every season numbers its episodes from one: each episode label is translated once.
  const episodeLabel = useMemo(() => remembered((number: number) => t('workspace.structure.episode', { number })), [t]);
  const columns: CastColumn[] | null = useMemo(() => (series ? scriptNames(structure, episodeLabel) : null), [series, structure, episodeLabel]);
  const cast = useMemo(() => {
    const named = namedScripts(structure, scripts.scripts, episodeLabel);
    return castEntries(aggregateCast(named), profiles.profiles);
  }, [structure, scripts.scripts, profiles.profiles, episodeLabel]);
  const scriptLanguage = projectScriptSettings(structure, scripts.scripts, interfaceLanguage).language;

  // The entries stay the same objects while the structure and the rights stay, so the ledgers
  // re-render no row when the rest of the overview changes; an entry's items are made when its
  // menu opens.
  const { withDrafts } = drafts;
  const ledgers = useMemo(() => {
    const store = () => workspace.getState();
    const seasonName = (season: Season) => season.title || t('workspace.structure.season', { number: season.number });
    const episodeItems = (episode: Season['episodes'][number], seasonAt: number, place: number): LedgerAction[] => {
      const moves = episodeMoves(structure, seasonAt, place);
      return [
        {
          id: 'rename',
          label: t('folder.rename'),
          isDisabled: !canEdit,
          onAction: () => setDialog({ kind: 'rename', target: { kind: 'episode', id: episode.id }, title: episode.title }),
        },
        {
          id: 'up',
          label: moves.up?.kind === 'toSeason' ? t('folder.moveToSeason', { season: seasonName(moves.up.season) }) : t('folder.moveUp'),
          isDisabled: !canEdit || moves.up === null,
          onAction: () => moves.up && change(() => store().moveEpisode(episode.id, moves.up!.seasonId, moves.up!.index)),
        },
        {
          id: 'down',
          label: moves.down?.kind === 'toSeason' ? t('folder.moveToSeason', { season: seasonName(moves.down.season) }) : t('folder.moveDown'),
          isDisabled: !canEdit || moves.down === null,
          onAction: () => moves.down && change(() => store().moveEpisode(episode.id, moves.down!.seasonId, moves.down!.index)),
        },
        { id: 'trash', label: t('folder.toTrash'), isDisabled: !canEdit || !moves.canTrash, onAction: () => change(() => store().trashEpisode(episode.id)) },
      ];
    };
    if (!series)
      return [withDrafts(structure.documents.map((document) => ({ id: document.id, documentId: document.id, number: null, title: document.title || structure.title })))];
    const actionsLabel = filledIn((values) => t('folder.episodeActions', values), 'name');
    return structure.seasons.map((season, seasonAt) =>
      withDrafts(
        season.episodes.map((episode, place) => ({
          id: episode.id,
          documentId: episode.documentId,
          number: String(episode.number),
          title: episode.title || episodeLabel(episode.number),
          actions: {
            label: () => actionsLabel(`${episodeLabel(episode.number)}${episode.title ? ` · ${episode.title}` : ''}`),
            items: () => episodeItems(episode, seasonAt, place),
          },
        })),
      ),
    );
  }, [structure, series, canEdit, t, episodeLabel, change, setDialog, workspace, withDrafts]);

  // Each season's name and the texts of its head are translated once per structure and language.
  const seasonNames = useMemo(() => structure.seasons.map((season) => season.title || t('workspace.structure.season', { number: season.number })), [structure, t]);
  const seasonTexts = useMemo(
    (): SeasonTexts => ({
      rename: filledIn((values) => t('folder.renameSeason', values), 'name'),
      newEpisodeIn: filledIn((values) => t('folder.newEpisodeIn', values), 'season'),
      addEpisode: t('folder.addEpisode'),
    }),
    [t],
  );
  const seasonOf = (trashed: Trashed) => structure.seasons.find((season) => season.id === trashed.seasonId);
  const trashedName = (trashed: Trashed) => trashed.title || t('folder.trash.untitled');
  const selected = selectedRole === null ? undefined : cast.find((entry) => entry.name === selectedRole);

  return (
    <div className={styles.overview}>
      {notice !== null ? (
        <p role="alert" className={styles.notice}>
          {notice}
        </p>
      ) : null}
      <section className={styles.section} aria-labelledby="folder-scripts">
        <h2 id="folder-scripts" className={styles.sectionHeading}>
          {series ? t('folder.scripts') : t('folder.script')}
        </h2>
        {series ? (
          structure.seasons.map((season, seasonAt) => (
            <div key={season.id} className={styles.season} data-season={season.number}>
              <SeasonHead season={season} name={seasonNames[seasonAt]!} texts={seasonTexts} canEdit={canEdit} setDialog={setDialog} />
              <ScriptLedger
                label={seasonNames[seasonAt]!}
                entries={ledgers[seasonAt] ?? []}
                facts={facts}
                onOpen={onOpenScript}
              />
            </div>
          ))
        ) : (
          <ScriptLedger
            label={t('folder.script')}
            entries={ledgers[0] ?? []}
            facts={facts}
            onOpen={onOpenScript}
          />
        )}
        {structure.trash.length > 0 ? (
          <div className={styles.season} data-testid="folder-trash">
            <div className={styles.seasonHead}>
              <h3 className={styles.seasonHeading}>{t('folder.trash.title', { count: structure.trash.length })}</h3>
              <hr className={styles.rule} />
            </div>
            <ul className={styles.trash}>
              {structure.trash.map((trashed) => {
                const season = seasonOf(trashed);
                const date = relativeDateLabel(trashed.trashedAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') });
                return (
                  <li key={trashed.id} className={styles.trashEntry}>
                    <span className={styles.ledgerTitle}>{trashedName(trashed)}</span>
                    <span className={styles.ledgerFacts}>{t('folder.trash.from', { season: season ? seasonLabel(season) : '', date })}</span>
                    <Button
                      size="sm"
                      variant="ghost"
                      aria-label={t('folder.trash.restoreNamed', { name: trashedName(trashed) })}
                      isDisabled={!canEdit}
                      onPress={() => change(() => store().restoreEpisode(trashed.id))}
                    >
                      {t('folder.trash.restore')}
                    </Button>
                    <Button
                      size="sm"
                      variant="ghost"
                      aria-label={t('folder.trash.deleteNamed', { name: trashedName(trashed) })}
                      isDisabled={!canEdit}
                      onPress={() => setOwn({ kind: 'delete', trashed })}
                    >
                      {t('folder.trash.delete')}
                    </Button>
                  </li>
                );
              })}
            </ul>
          </div>
        ) : null}
      </section>
      <section className={styles.section} aria-labelledby="folder-roles">
        <div className={styles.seasonHead}>
          <h2 id="folder-roles" className={styles.sectionHeading}>
            {cast.length > 0 ? t('folder.rolesCount', { count: cast.length }) : t('folder.roles')}
          </h2>
          <hr className={styles.rule} />
          <Button size="sm" aria-label={t('folder.addRole')} isDisabled={!canEdit || profiles.profiles === null} onPress={() => setOwn({ kind: 'addRole' })}>
            <Plus size={12} aria-hidden="true" />
            {t('folder.role')}
          </Button>
        </div>
        <CastSheet entries={cast} loading={scripts.status === 'loading'} columns={columns} onOpen={setSelectedRole} />
        {scripts.status === 'error' ? <p className={styles.muted}>{t('folder.rolesError')}</p> : null}
        {profiles.error !== null ? (
          <p role="alert" className={styles.notice}>
            {t('folder.profile.storeError')}
          </p>
        ) : null}
      </section>

      {selected ? (
        <RoleProfileDialog
          key={selected.name}
          entry={selected}
          columns={columns}
          canEdit={canEdit}
          onChange={(field, text) => profiles.setField(selected.name, field, text)}
          onRemove={
            selected.role === null
              ? () => {
                  profiles.remove(selected.name);
                  setSelectedRole(null);
                }
              : undefined
          }
          onOpenFullProfile={() => {
            setSelectedRole(null);
            onOpenFullProfile(selected.name);
          }}
          onClose={() => setSelectedRole(null)}
        />
      ) : null}
      {own?.kind === 'addRole' ? (
        <StructureNameDialog
          heading={t('folder.addRole')}
          field={{ label: t('folder.roleName'), description: t('folder.roleNameHint') }}
          required
          submitLabel={t('folder.addRoleSubmit')}
          canEdit={canEdit}
          onSubmit={async (name) => {
            const key = roleKey(name, scriptLanguage);
            if (!cast.some((entry) => entry.name === key)) profiles.add(key);
            setOwn(null);
            setSelectedRole(key);
          }}
          onClose={() => setOwn(null)}
        />
      ) : null}
      {own?.kind === 'delete' ? (
        <DeleteEpisodeDialog
          structure={structure}
          trashed={own.trashed}
          canEdit={canEdit}
          onClose={() => setOwn(null)}
          onConfirm={() => {
            setOwn(null);
            change(() => store().deleteEpisode(own.trashed.id));
          }}
        />
      ) : null}
      {drafts.dialogs}
    </div>
  );
}

type SeasonTexts = { rename(name: string): string; newEpisodeIn(name: string): string; addEpisode: string };
type SeasonHeadProps = { season: Season; name: string; texts: SeasonTexts; canEdit: boolean; setDialog(dialog: FolderDialog | null): void };

/** A season's name with its rename and new-episode buttons; drawn again only when one of them changes. */
const SeasonHead = memo(function SeasonHead({ season, name, texts, canEdit, setDialog }: SeasonHeadProps) {
  return (
    <div className={styles.seasonHead}>
      <h3 className={styles.seasonHeading}>{name}</h3>
      <PlainIconButton
        icon={<PencilSimple size={14} aria-hidden="true" />}
        label={texts.rename(name)}
        isDisabled={!canEdit}
        onPress={() => setDialog({ kind: 'rename', target: { kind: 'season', id: season.id }, title: season.title })}
      />
      <hr className={styles.rule} />
      <PlainButton label={texts.newEpisodeIn(name)} isDisabled={!canEdit} onPress={() => setDialog({ kind: 'newEpisode', season })}>
        <Plus size={12} aria-hidden="true" />
        {texts.addEpisode}
      </PlainButton>
    </div>
  );
});

type StructureDialogsProps = {
  dialog: FolderDialog | null;
  canEdit: boolean;
  seasonLabel(season: Season): string;
  onClose(): void;
  newEpisodeDocument(title: string): Promise<ReturnType<typeof newDocumentFromContent>>;
  onOpenScript(documentId: string): void;
};

function StructureDialogs({ dialog, canEdit, seasonLabel, onClose, newEpisodeDocument, onOpenScript }: StructureDialogsProps) {
  const { t } = useTranslation();
  const { workspace } = useStores();
  const episodeLabel = (number: number) => t('workspace.structure.episode', { number });
  if (dialog === null) return null;

  switch (dialog.kind) {
    case 'rename': {
      const rename = async (title: string) => {
        await workspace.getState().rename(dialog.target, title);
        onClose();
      };
      if (dialog.target.kind === 'project')
        return (
          <StructureNameDialog
            heading={t('folder.renameProject')}
            field={{ label: t('newProject.titleLabel'), initial: dialog.title }}
            required
            submitLabel={t('folder.save')}
            canEdit={canEdit}
            onSubmit={rename}
            onClose={onClose}
          />
        );
      if (dialog.target.kind === 'season')
        return (
          <StructureNameDialog
            heading={t('folder.renameSeasonHeading')}
            field={{ label: t('folder.seasonTitle'), description: t('folder.seasonTitleHint'), initial: dialog.title }}
            submitLabel={t('folder.save')}
            canEdit={canEdit}
            onSubmit={rename}
            onClose={onClose}
          />
        );
      return (
        <StructureNameDialog
          heading={t('folder.renameEpisodeHeading')}
          field={{ label: t('folder.episodeTitle'), initial: dialog.title }}
          submitLabel={t('folder.save')}
          canEdit={canEdit}
          onSubmit={rename}
          onClose={onClose}
        />
      );
    }
    case 'newEpisode': {
      const { season } = dialog;
      return (
        <StructureNameDialog
          heading={t('folder.newEpisodeIn', { season: seasonLabel(season) })}
          field={{ label: t('folder.episodeTitle'), placeholder: episodeLabel(nextEpisodeNumber(season)) }}
          submitLabel={t('folder.create')}
          canEdit={canEdit}
          onSubmit={async (title) => {
            const answer = await workspace.getState().addEpisode(season.id, title, await newEpisodeDocument(title));
            onClose();
            const last = answer.seasons.find((candidate) => candidate.id === season.id)?.episodes.at(-1);
            if (last) onOpenScript(last.documentId);
          }}
          onClose={onClose}
        />
      );
    }
    case 'newSeason':
      return (
        <StructureNameDialog
          heading={t('folder.newSeason')}
          field={{ label: t('folder.seasonTitle'), description: t('folder.seasonTitleHint') }}
          second={{ label: t('folder.firstEpisodeTitle'), placeholder: episodeLabel(1) }}
          submitLabel={t('folder.create')}
          canEdit={canEdit}
          onSubmit={async (title, episodeTitle) => {
            const answer = await workspace.getState().addSeason(title, episodeTitle, await newEpisodeDocument(episodeTitle));
            onClose();
            const first = answer.seasons.at(-1)?.episodes[0];
            if (first) onOpenScript(first.documentId);
          }}
          onClose={onClose}
        />
      );
  }
}

type DeleteEpisodeDialogProps = { structure: ProjectStructure; trashed: Trashed; canEdit: boolean; onClose(): void; onConfirm(): void };

function DeleteEpisodeDialog({ structure, trashed, canEdit, onClose, onConfirm }: DeleteEpisodeDialogProps) {
  const { t } = useTranslation();
  const body = t('folder.trash.confirmBody', { name: trashed.title || t('folder.trash.untitled') });
  const withDrafts = (draftGroup(structure, trashed.documentId)?.members.length ?? 0) > 1;
  return (
    <Dialog title={t('folder.trash.confirmTitle')} role="alertdialog" isOpen onOpenChange={(open) => !open && onClose()}>
      <p>{withDrafts ? `${body} ${t('drafts.deleteWithEpisode')}` : body}</p>
      <DialogActions>
        <Button onPress={onClose}>{t('common.cancel')}</Button>
        <Button variant="danger" isDisabled={!canEdit} onPress={onConfirm}>
          {t('folder.trash.confirmDelete')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
