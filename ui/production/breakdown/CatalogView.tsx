/**
 * The catalogue of breakdown elements: the list by category with search, and the details of the
 * element picked: name, department, earlier names, description, notes, photos, the scenes that
 * use it, merging into another element and deleting; for a name the catalogue does not know yet,
 * taking it in.
 */
import { Tag, Trash } from '@phosphor-icons/react';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PhotoStrip } from '../../material/PhotoStrip';
import { Button, Dialog, DialogActions, masterDetail, Select } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { breakdownCategories } from '../../screenplay/contentSchema';
import { catalogLimits, elementUsage, type CatalogElement, type UsageScript } from './catalog';
import { catalogEntries, type CatalogEntry } from './catalogList';
import { categoryColor, useCategoryOptions } from './categories';
import { FollowingText, ListPane, shownKey, type ListSection } from '../fields';
import { useCatalog, type Catalog } from './useCatalog';
import styles from '../Breakdown.module.css';

export type CatalogViewProps = { projectId: string; scripts: readonly UsageScript[]; onOpenScene: (documentId: string, sceneId: string) => void };

export function CatalogView({ projectId, scripts, onOpenScene }: CatalogViewProps) {
  const { t } = useTranslation();
  const catalog = useCatalog(projectId);
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<string | null>(null);
  const usage = useMemo(() => elementUsage(scripts, catalog.lookup), [scripts, catalog.lookup]);
  const entries = useMemo(() => catalogEntries(catalog.lookup, usage, query), [catalog.lookup, usage, query]);
  const sections: ListSection<CatalogEntry>[] = breakdownCategories.flatMap((category) => {
    const items = entries.filter((entry) => entry.category === category);
    return items.length === 0
      ? []
      : [
          {
            key: category,
            title: (
              <>
                <span className={styles.dot} style={{ background: categoryColor(category) }} aria-hidden="true" />
                {t(`inspector.breakdown.categories.${category}`)}
              </>
            ),
            count: items.length,
            items,
          },
        ];
  });
  const selectedKey = shownKey(picked, entries.map((entry) => entry.key));
  const selected = entries.find((entry) => entry.key === selectedKey) ?? null;

  return (
    <ListPane
      className={styles.view}
      title={t('catalog.title')}
      aside={<span className={masterDetail.facts}>{t('catalog.count', { count: catalog.lookup.elements.length })}</span>}
      searchLabel={t('catalog.search')}
      query={query}
      onQuery={setQuery}
      loading={catalog.elements === null}
      shown={entries.length}
      noMatch={t('catalog.noMatch')}
      empty={t('catalog.empty')}
      error={catalog.error === null ? null : t('breakdown.catalogError')}
      sections={sections}
      keyOf={(entry) => entry.key}
      selected={selectedKey}
      onSelect={setPicked}
      render={(entry) => (
        <>
          <span className={styles.itemLines}>
            <span className={masterDetail.itemName}>{entry.name}</span>
            {entry.element === null && <span className={styles.marker}>{t('catalog.notInCatalog')}</span>}
          </span>
          <span className={masterDetail.itemCount}>{t('catalog.scenes', { count: entry.usage?.scenes.length ?? 0 })}</span>
        </>
      )}
      detailsLabel={t('catalog.details')}
      pick={t('catalog.pick')}
      details={
        selected === null ? null : (
          <EntryDetails key={selected.key} projectId={projectId} entry={selected} catalog={catalog} onPicked={setPicked} onOpenScene={onOpenScene} />
        )
      }
    />
  );
}

type DetailsProps = {
  projectId: string;
  entry: CatalogEntry;
  catalog: Catalog;
  onPicked: (key: string | null) => void;
  onOpenScene: CatalogViewProps['onOpenScene'];
};

function EntryDetails({ projectId, entry, catalog, onPicked, onOpenScene }: DetailsProps) {
  const { t } = useTranslation();
  const canEdit = useProjectAccess().canEdit;
  const categories = useCategoryOptions();
  const [full, setFull] = useState(false);
  const element = entry.element;
  const scenes = entry.usage?.scenes ?? [];
  const tagged = entry.usage?.item.tagged === true;
  return (
    <>
      <h2 className={`${masterDetail.subtitle} ${styles.header}`}>
        <span className={styles.dot} style={{ background: categoryColor(entry.category) }} aria-hidden="true" />
        {entry.name}
      </h2>
      {element !== null ? (
        <>
          <div className={styles.row}>
            <FollowingText
              label={t('catalog.name')}
              value={element.name}
              maxLength={catalogLimits.name}
              readOnly={!canEdit}
              onCommit={(name) => {
                if (name.trim() !== '' && name.trim() !== element.name) catalog.update(element.id, { name });
              }}
            />
            <Select label={t('catalog.category')} value={element.category} options={categories} isDisabled={!canEdit} onChange={(category) => catalog.update(element.id, { category })} />
          </div>
          {element.aliases.length > 0 && <p className={masterDetail.muted}>{t('catalog.aliases', { names: element.aliases.join(', ') })}</p>}
          <FollowingText
            label={t('catalog.description')}
            placeholder={t('catalog.descriptionPlaceholder')}
            value={element.description}
            multiline
            readOnly={!canEdit}
            onCommit={(description) => {
              if (description !== element.description) catalog.update(element.id, { description });
            }}
          />
          <FollowingText
            label={t('catalog.notes')}
            placeholder={t('catalog.notesPlaceholder')}
            value={element.notes}
            multiline
            readOnly={!canEdit}
            onCommit={(notes) => {
              if (notes !== element.notes) catalog.update(element.id, { notes });
            }}
          />
          <PhotoStrip projectId={projectId} label={t('catalog.photos')} ids={element.photos} canEdit={canEdit} onChange={(photos) => catalog.update(element.id, { photos })} />
        </>
      ) : (
        <>
          <p>{t('catalog.looseText', { category: t(`inspector.breakdown.categories.${entry.category}`) })}</p>
          <div className={masterDetail.actions}>
            <Button
              variant="primary"
              isDisabled={!canEdit || catalog.elements === null}
              onPress={() => {
                const found = catalog.findOrCreate(entry.category, entry.name);
                setFull(found.id === null && found.refused === 'catalogFull');
                if (found.id !== null) onPicked(found.id);
              }}
            >
              {t('catalog.takeIn')}
            </Button>
          </div>
          {full && (
            <p className={masterDetail.error} role="alert">
              {t('breakdown.catalogFull')}
            </p>
          )}
        </>
      )}
      <div className={masterDetail.usage}>
        <h3 className={masterDetail.subtitle}>{t('catalog.inScenes', { count: scenes.length })}</h3>
        {scenes.length === 0 ? (
          <p className={masterDetail.muted}>{t('catalog.unused')}</p>
        ) : (
          <div className={masterDetail.sceneLinks}>
            {scenes.map((scene) => (
              <Button key={`${scene.documentId}/${scene.sceneId}`} size="sm" aria-label={t('catalog.openScene', { number: scene.number })} onPress={() => onOpenScene(scene.documentId, scene.sceneId)}>
                {tagged && <Tag size={12} aria-label={t('catalog.tagged')} />}
                {scene.number}
              </Button>
            ))}
          </div>
        )}
      </div>
      {element !== null && <ElementActions element={element} catalog={catalog} canEdit={canEdit} onPicked={onPicked} />}
    </>
  );
}

function ElementActions({ element, catalog, canEdit, onPicked }: { element: CatalogElement; catalog: Catalog; canEdit: boolean; onPicked: (key: string | null) => void }) {
  const { t } = useTranslation();
  const others = catalog.lookup.elements.filter((other) => other.category === element.category && other.id !== element.id);
  const [into, setInto] = useState<string | null>(null);
  const [asking, setAsking] = useState<'merge' | 'delete' | null>(null);
  const target = others.find((other) => other.id === into) ?? others[0] ?? null;
  return (
    <>
      <div className={masterDetail.actions}>
        {target !== null && (
          <>
            <Select label={t('catalog.mergeInto')} value={target.id} options={others.map((other) => ({ value: other.id, label: other.name }))} isDisabled={!canEdit} onChange={setInto} />
            <Button isDisabled={!canEdit} onPress={() => setAsking('merge')}>
              {t('catalog.merge')}
            </Button>
          </>
        )}
        <Button variant="danger" isDisabled={!canEdit} onPress={() => setAsking('delete')}>
          <Trash size={14} aria-hidden="true" />
          {t('catalog.delete')}
        </Button>
      </div>
      <Dialog title={t('catalog.mergeTitle')} role="alertdialog" isOpen={asking === 'merge' && target !== null} onOpenChange={(open) => !open && setAsking(null)}>
        <p>{t('catalog.mergeText', { from: element.name, into: target?.name ?? '' })}</p>
        <DialogActions>
          <Button onPress={() => setAsking(null)}>{t('common.cancel')}</Button>
          <Button
            variant="primary"
            onPress={() => {
              setAsking(null);
              if (target !== null && catalog.merge(element.id, target.id)) onPicked(target.id);
            }}
          >
            {t('catalog.merge')}
          </Button>
        </DialogActions>
      </Dialog>
      <Dialog title={t('catalog.deleteTitle')} role="alertdialog" isOpen={asking === 'delete'} onOpenChange={(open) => !open && setAsking(null)}>
        <p>{t('catalog.deleteText', { name: element.name })}</p>
        <DialogActions>
          <Button onPress={() => setAsking(null)}>{t('common.cancel')}</Button>
          <Button
            variant="danger"
            onPress={() => {
              setAsking(null);
              catalog.remove(element.id);
              onPicked(null);
            }}
          >
            {t('catalog.delete')}
          </Button>
        </DialogActions>
      </Dialog>
    </>
  );
}
