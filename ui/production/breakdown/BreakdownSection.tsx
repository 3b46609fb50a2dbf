/**
 * The inspector's breakdown of the scene at the cursor: its marked and listed items by category,
 * each shown in the text or taken out of the scene, the marking tools and a field that lists a
 * new name for the scene (and makes sure the catalogue knows it).
 */
import { X } from '@phosphor-icons/react';
import { useMemo, useState } from 'react';
import { Button as AriaButton } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import type { OpenDocument } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { breakdownCategories, type BreakdownCategory } from '../../screenplay/contentSchema';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { Button, ComboField, Select, type ComboOption } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { catalogLimits, sceneBreakdownItems, type SceneItem } from './catalog';
import { categoryColor, useCategoryOptions } from './categories';
import { tagsOfItem, withListedName, withoutItem } from './sceneBreakdown';
import type { Catalog } from './useCatalog';
import styles from '../Breakdown.module.css';

type Props = { session: OpenDocument | null; scene: SceneEntry; catalog: Catalog; canEdit: boolean };

export function BreakdownSection({ session, scene, catalog, canEdit }: Props) {
  const { t } = useTranslation();
  const items = useMemo(() => sceneBreakdownItems(scene, catalog.lookup), [scene, catalog.lookup]);
  const [open, setOpen] = useState(items.length > 0);
  return (
    <details className={styles.disclosure} open={open} onToggle={(event) => setOpen(event.currentTarget.open)} data-testid="breakdown-section">
      <summary>{items.length > 0 ? t('inspector.breakdown.titleCount', { count: items.length }) : t('inspector.breakdown.title')}</summary>
      {/* Drawn only while open: its pickers measure themselves whenever the inspector changes. */}
      {open && <BreakdownBody session={session} scene={scene} catalog={catalog} canEdit={canEdit} items={items} />}
    </details>
  );
}

function BreakdownBody({ session, scene, catalog, canEdit, items }: Props & { items: SceneItem[] }) {
  const { t } = useTranslation();
  const { settings, workspace } = useStores();
  const showTags = useSettingsStore((state) => state.settings['breakdown.showTags']);
  const selectionName = useOpenDocumentField(session, (state) => state.selectionName ?? '', '');
  const edit = canEdit && session?.updateSceneMeta !== undefined;
  const remove = (item: SceneItem) => {
    if (!edit || session === null) return;
    if (item.tagged) for (const tag of tagsOfItem(scene.tags, item, catalog.lookup)) session.untag?.(tag, scene.id);
    if (item.listed) session.updateSceneMeta?.(scene.id, { breakdown: withoutItem(scene.meta?.breakdown, item, catalog.lookup) });
  };
  const show = (item: SceneItem) => {
    const first = tagsOfItem(scene.tags, item, catalog.lookup)[0];
    if (first !== undefined) session?.selectTag?.(first, scene.id);
  };
  return (
    <>
      <div className={styles.tools}>
        <Button size="sm" isDisabled={!canEdit || selectionName === ''} onPress={() => workspace.getState().setTagDialog(true)}>
          {t('inspector.breakdown.markSelection')}
        </Button>
        <label className={styles.check}>
          <input type="checkbox" checked={showTags} onChange={(event) => settings.getState().set('breakdown.showTags', event.target.checked)} />
          {t('inspector.breakdown.showTags')}
        </label>
      </div>
      {catalog.error !== null && (
        <p className={styles.notice} role="alert">
          {t('breakdown.catalogError')}
        </p>
      )}
      {items.length === 0 ? (
        <p className={styles.hint}>{t('inspector.breakdown.hint')}</p>
      ) : (
        breakdownCategories.map((category) => {
          const inCategory = items.filter((item) => item.category === category);
          if (inCategory.length === 0) return null;
          return (
            <div key={category} className={styles.group}>
              <h4 className={styles.groupTitle}>
                <span className={styles.dot} style={{ background: categoryColor(category) }} aria-hidden="true" />
                {t(`inspector.breakdown.categories.${category}`)}
              </h4>
              <ul className={styles.chips}>
                {inCategory.map((item) => (
                  <li key={item.key} className={styles.chip} data-tagged={item.tagged || undefined}>
                    {item.tagged ? (
                      <AriaButton className={styles.chipButton} aria-label={t('inspector.breakdown.showInText', { name: item.name })} onPress={() => show(item)}>
                        {item.name}
                      </AriaButton>
                    ) : (
                      <span className={styles.chipName}>{item.name}</span>
                    )}
                    <AriaButton className={styles.chipRemove} aria-label={t('inspector.breakdown.remove', { name: item.name })} isDisabled={!edit} onPress={() => remove(item)}>
                      <X size={12} aria-hidden="true" />
                    </AriaButton>
                  </li>
                ))}
              </ul>
            </div>
          );
        })
      )}
      {edit && <AddToScene session={session} scene={scene} catalog={catalog} />}
    </>
  );
}

function AddToScene({ session, scene, catalog }: { session: OpenDocument | null; scene: SceneEntry; catalog: Catalog }) {
  const { t } = useTranslation();
  const categories = useCategoryOptions();
  const [category, setCategory] = useState<BreakdownCategory>('props');
  const [name, setName] = useState('');
  const [full, setFull] = useState(false);
  const suggestions = useMemo<ComboOption[]>(
    () => catalog.lookup.elements.filter((element) => element.category === category).map((element) => ({ id: element.id, label: element.name })),
    [catalog.lookup, category],
  );
  const add = () => {
    const found = catalog.findOrCreate(category, name);
    if (found.id === null && found.refused === 'emptyName') return;
    setFull(found.id === null && found.refused === 'catalogFull');
    const breakdown = withListedName(scene.meta?.breakdown, category, name, catalog.lookup);
    if (breakdown !== null) session?.updateSceneMeta?.(scene.id, { breakdown });
    setName('');
  };
  return (
    <form
      className={styles.addForm}
      onSubmit={(event) => {
        event.preventDefault();
        add();
      }}
    >
      <p className={styles.addTitle}>{t('inspector.breakdown.addTitle')}</p>
      <Select label={t('inspector.breakdown.category')} value={category} options={categories} onChange={setCategory} />
      <ComboField
        label={t('inspector.breakdown.name')}
        value={name}
        onChange={setName}
        options={suggestions}
        onPick={(id) => setName(catalog.lookup.byId(id)?.name ?? '')}
        placeholder={t(`inspector.breakdown.placeholders.${category}`)}
        maxLength={catalogLimits.name}
      />
      {full && (
        <p className={styles.notice} role="alert">
          {t('breakdown.catalogFull')}
        </p>
      )}
      <Button size="sm" type="submit">
        {t('inspector.breakdown.add')}
      </Button>
    </form>
  );
}
