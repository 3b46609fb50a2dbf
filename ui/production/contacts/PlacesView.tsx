/**
 * The places of the screenplays, grouped by the location they are shot at: the list with search,
 * and the details of the place picked: description, notes, photos, its location with that
 * location's practical data, and the scenes that name it.
 */
import { Trash } from '@phosphor-icons/react';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PhotoStrip } from '../../material/PhotoStrip';
import { formatEighths } from '../../screenplay/pageMeasures';
import { Button, Dialog, DialogActions, masterDetail, Select, TextInput } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { FollowingText, ListPane, shownKey, type ListSection } from '../fields';
import { gatherPlaces, placeEntries, placeLimits, placeSections, siteFields, type PlaceEntry, type PlaceScript, type Site } from './places';
import { usePlaces, type Places } from './usePlaces';
import styles from '../Breakdown.module.css';

export type PlacesViewProps = { projectId: string; scripts: readonly PlaceScript[]; onOpenScene: (documentId: string, sceneId: string) => void };

const noSiteKey = '__none__';
const newSiteKey = '__new__';

export function PlacesView({ projectId, scripts, onOpenScene }: PlacesViewProps) {
  const { t } = useTranslation();
  const store = usePlaces(projectId);
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<string | null>(null);
  const gathered = useMemo(() => gatherPlaces(scripts, 'de'), [scripts]);
  const entries = useMemo(() => (store.data === null ? [] : placeEntries(gathered, store.data)), [gathered, store.data]);
  const sites = useMemo(() => store.data?.sites ?? [], [store.data]);
  const siteName = (site: Site) => (site.name === '' ? t('places.unnamedSite') : site.name);
  const grouped = useMemo(() => placeSections(entries, sites, query), [entries, sites, query]);
  const sections: ListSection<PlaceEntry>[] = grouped.map((section) => ({
    key: section.site?.id ?? noSiteKey,
    title: section.site === null ? t('places.noSite') : siteName(section.site),
    count: section.entries.length,
    items: section.entries,
  }));
  const filtered = grouped.flatMap((section) => section.entries.map((entry) => entry.key));
  // The place last picked stays shown while the search hides it.
  const selectedKey = picked !== null && entries.some((entry) => entry.key === picked) ? picked : shownKey(null, filtered);
  const selected = entries.find((entry) => entry.key === selectedKey) ?? null;

  return (
    <ListPane
      className={styles.view}
      title={t('places.title')}
      aside={
        <span className={masterDetail.facts}>
          {t('places.count', { count: entries.length })} · {t('places.sites', { count: sites.length })}
        </span>
      }
      searchLabel={t('places.search')}
      query={query}
      onQuery={setQuery}
      loading={store.data === null}
      shown={filtered.length}
      noMatch={t('places.noMatch')}
      empty={t('places.empty')}
      error={store.error === null ? null : t('places.storeError')}
      sections={sections}
      keyOf={(entry) => entry.key}
      selected={selectedKey}
      onSelect={setPicked}
      render={(entry) => (
        <>
          <span className={masterDetail.itemName}>{entry.name}</span>
          <span className={masterDetail.itemCount}>{entry.use === null ? t('places.gone') : t('catalog.scenes', { count: entry.use.scenes.length })}</span>
        </>
      )}
      detailsLabel={t('places.details')}
      pick={t('places.pick')}
      details={
        selected === null ? null : (
          <PlaceDetails key={selected.key} projectId={projectId} entry={selected} entries={entries} store={store} siteName={siteName} onOpenScene={onOpenScene} />
        )
      }
    />
  );
}

/** Settings and times, the number of scenes and the length, or that no heading names it any more. */
function usePlaceFacts(entry: PlaceEntry): string {
  const { t } = useTranslation();
  const use = entry.use;
  if (use === null) return t('places.goneLong');
  const heading = [use.settings.join('/'), use.times.join(', ')].filter((part) => part !== '').join(' · ');
  return [heading, t('catalog.scenes', { count: use.scenes.length }), t('places.pages', { pages: formatEighths(use.eighths) })].filter((part) => part !== '').join(' · ');
}

type DetailsProps = {
  projectId: string;
  entry: PlaceEntry;
  entries: readonly PlaceEntry[];
  store: Places;
  siteName: (site: Site) => string;
  onOpenScene: PlacesViewProps['onOpenScene'];
};

function PlaceDetails({ projectId, entry, entries, store, siteName, onOpenScene }: DetailsProps) {
  const { t } = useTranslation();
  const canEdit = useProjectAccess().canEdit;
  const facts = usePlaceFacts(entry);
  const info = entry.info;
  const sites = store.data?.sites ?? [];
  const site = sites.find((candidate) => candidate.id === info?.siteId) ?? null;
  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const [full, setFull] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const choice = creating ? newSiteKey : (site?.id ?? noSiteKey);
  const options = [
    { value: noSiteKey, label: t('places.noSiteOption') },
    ...sites.map((candidate) => ({ value: candidate.id, label: siteName(candidate) })),
    { value: newSiteKey, label: t('places.newSiteOption') },
  ];
  const sharedBy = site === null ? [] : entries.filter((other) => other.info?.siteId === site.id).map((other) => other.name);
  return (
    <>
      <h2 className={masterDetail.subtitle}>{entry.name}</h2>
      <p className={masterDetail.muted}>{facts}</p>
      <FollowingText
        label={t('places.description')}
        placeholder={t('places.descriptionPlaceholder')}
        value={info?.description ?? ''}
        multiline
        readOnly={!canEdit}
        onChange={(value) => store.setPlaceField(entry.key, 'description', value)}
      />
      <FollowingText
        label={t('places.notes')}
        placeholder={t('places.notesPlaceholder')}
        value={info?.notes ?? ''}
        multiline
        readOnly={!canEdit}
        onChange={(value) => store.setPlaceField(entry.key, 'notes', value)}
      />
      <PhotoStrip projectId={projectId} label={t('places.photos')} ids={info?.photos ?? []} canEdit={canEdit} onChange={(photos) => store.setPlacePhotos(entry.key, photos)} />
      <div className={masterDetail.usage}>
        <h3 className={masterDetail.subtitle}>{t('places.site')}</h3>
        <Select
          label={t('places.siteChoice')}
          value={choice}
          options={options}
          isDisabled={!canEdit}
          onChange={(value) => {
            setFull(false);
            if (value === newSiteKey) {
              setCreating(true);
              return;
            }
            setCreating(false);
            store.setPlaceSite(entry.key, value === noSiteKey ? null : value);
          }}
        />
        {creating && (
          <form
            className={styles.tools}
            onSubmit={(event) => {
              event.preventDefault();
              const id = store.placeAtNewSite(entry.key, newName, entry.name);
              setFull(id === null);
              if (id !== null) {
                setCreating(false);
                setNewName('');
              }
            }}
          >
            <TextInput label={t('places.newSiteName')} placeholder={t('places.newSitePlaceholder')} value={newName} onChange={setNewName} maxLength={placeLimits.short} focusOnMount />
            <Button size="sm" type="submit" isDisabled={!canEdit}>
              {t('places.createSite')}
            </Button>
          </form>
        )}
        {full && (
          <p className={masterDetail.error} role="alert">
            {t('places.sitesFull')}
          </p>
        )}
        {site !== null && (
          <>
            <p className={masterDetail.muted}>{t('places.sharedBy', { places: sharedBy.join(', ') })}</p>
            {siteFields.map((field) => (
              <FollowingText
                key={field}
                label={t(`places.siteFields.${field}`)}
                placeholder={t(`places.sitePlaceholders.${field}`)}
                value={site[field]}
                multiline={field !== 'name' && field !== 'phone'}
                maxLength={field === 'name' || field === 'phone' ? placeLimits.short : placeLimits.text}
                readOnly={!canEdit}
                onChange={(value) => store.setSiteField(site.id, field, value)}
              />
            ))}
            <PhotoStrip projectId={projectId} label={t('places.sitePhotos')} ids={site.photos} canEdit={canEdit} onChange={(photos) => store.setSitePhotos(site.id, photos)} />
            <div className={masterDetail.actions}>
              <Button variant="danger" isDisabled={!canEdit} onPress={() => setDeleting(true)}>
                <Trash size={14} aria-hidden="true" />
                {t('places.deleteSite')}
              </Button>
            </div>
            <Dialog title={t('places.deleteSiteTitle')} role="alertdialog" isOpen={deleting} onOpenChange={setDeleting}>
              <p>{t('places.deleteSiteText', { name: siteName(site) })}</p>
              <DialogActions>
                <Button onPress={() => setDeleting(false)}>{t('common.cancel')}</Button>
                <Button
                  variant="danger"
                  onPress={() => {
                    setDeleting(false);
                    store.deleteSite(site.id);
                  }}
                >
                  {t('places.deleteSite')}
                </Button>
              </DialogActions>
            </Dialog>
          </>
        )}
      </div>
      {entry.use !== null && (
        <div className={masterDetail.usage}>
          <h3 className={masterDetail.subtitle}>{t('catalog.inScenes', { count: entry.use.scenes.length })}</h3>
          <div className={masterDetail.sceneLinks}>
            {entry.use.scenes.map((scene) => (
              <Button key={`${scene.documentId}/${scene.sceneId}`} size="sm" aria-label={t('catalog.openScene', { number: scene.number })} onPress={() => onOpenScene(scene.documentId, scene.sceneId)}>
                {scene.number}
              </Button>
            ))}
          </div>
        </div>
      )}
    </>
  );
}
