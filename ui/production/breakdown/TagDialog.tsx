/**
 * The marking dialog of the workspace: the selected text as the element's name, the marks the
 * selection already carries (each removable), a name with suggestions from the catalogue and the
 * category. Submitting finds or creates the element and marks the selection with it.
 */
import { X } from '@phosphor-icons/react';
import { useMemo, useState } from 'react';
import { Button as AriaButton } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useStores } from '../../shell/services';
import { asOpenDocument, type OpenDocument } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import type { BreakdownCategory } from '../../screenplay/contentSchema';
import { Button, ComboField, Dialog, DialogActions, Select, type ComboOption } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { catalogLimits } from './catalog';
import { categoryColor, useCategoryOptions } from './categories';
import { lastTagCategory, submitTag, type TagOutcome } from './tagging';
import { useCatalog } from './useCatalog';
import styles from '../Breakdown.module.css';

const noTags: string[] = [];

export function TagDialog() {
  const { workspace } = useStores();
  const open = useWorkspaceStore((state) => state.tagDialog);
  const session = asOpenDocument(useWorkspaceStore((state) => state.session));
  const projectId = useWorkspaceStore((state) => state.projectId);
  if (!open) return null;
  return <TagDialogBody session={session} projectId={projectId} onClose={() => workspace.getState().setTagDialog(false)} />;
}

function TagDialogBody({ session, projectId, onClose }: { session: OpenDocument | null; projectId: string | null; onClose: () => void }) {
  const { t } = useTranslation();
  const access = useProjectAccess();
  const catalog = useCatalog(projectId);
  const categories = useCategoryOptions();
  const selectionName = useOpenDocumentField(session, (state) => state.selectionName ?? '', '');
  const selectionTags = useOpenDocumentField(session, (state) => state.selectionTags ?? noTags, noTags);
  // The field follows the selection until something is typed into it.
  const [typed, setTyped] = useState<string | null>(null);
  const name = typed ?? selectionName;
  const [category, setCategory] = useState<BreakdownCategory>(lastTagCategory);
  const [outcome, setOutcome] = useState<TagOutcome | null>(null);
  const label = (value: BreakdownCategory) => t(`inspector.breakdown.categories.${value}`);
  const suggestions = useMemo<ComboOption[]>(
    () => catalog.lookup.elements.map((element) => ({ id: element.id, label: element.name, hint: t(`inspector.breakdown.categories.${element.category}`), color: categoryColor(element.category) })),
    [catalog.lookup, t],
  );
  const marked = selectionTags.flatMap((id) => {
    const element = catalog.lookup.byId(id);
    return element === null ? [] : [{ id, element }];
  });
  const submit = () => {
    if (session === null) return;
    const result = submitTag(
      { selectionName, canTag: () => session.canTagSelection?.() ?? false, tag: (id) => session.tagSelection?.(id) ?? false },
      { open: catalog.elements !== null, findOrCreate: catalog.findOrCreate },
      category,
      name,
    );
    if (result === 'marked') onClose();
    else setOutcome(result);
  };
  return (
    <Dialog title={t('breakdown.tag.title')} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="large">
      {catalog.error !== null && (
        <p className={styles.notice} role="alert">
          {t('breakdown.catalogError')}
        </p>
      )}
      {marked.length > 0 && (
        <div className={styles.marked}>
          <span className={styles.hint}>{t('breakdown.tag.marked')}</span>
          <ul className={styles.chips}>
            {marked.map(({ id, element }) => (
              <li key={id} className={styles.chip}>
                <span className={styles.dot} style={{ background: categoryColor(element.category) }} aria-hidden="true" />
                <span className={styles.chipName}>
                  {label(element.category)} · {element.name}
                </span>
                <AriaButton
                  className={styles.chipRemove}
                  aria-label={t('breakdown.tag.unmark', { name: element.name })}
                  isDisabled={!access.canEdit}
                  onPress={() => session?.untag?.(id)}
                >
                  <X size={12} aria-hidden="true" />
                </AriaButton>
              </li>
            ))}
          </ul>
        </div>
      )}
      {selectionName === '' ? (
        <>
          <p className={styles.hint}>{t('breakdown.tag.noSelection')}</p>
          <DialogActions>
            <Button variant="primary" onPress={onClose}>
              {t('common.close')}
            </Button>
          </DialogActions>
        </>
      ) : (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            submit();
          }}
        >
          <p className={styles.quote} data-testid="tag-selection">
            {t('breakdown.tag.selection', { text: selectionName })}
          </p>
          <div className={styles.fields}>
            <ComboField
              label={t('breakdown.tag.name')}
              value={name}
              onChange={(text) => {
                setTyped(text);
                setOutcome(null);
              }}
              options={suggestions}
              onPick={(id) => {
                const element = catalog.lookup.byId(id);
                if (element === null) return;
                setTyped(element.name);
                setCategory(element.category);
              }}
              description={t('breakdown.tag.nameHint')}
              maxLength={catalogLimits.name}
              focusOnMount
              openOnFocus={false}
            />
            <Select
              label={t('breakdown.tag.category')}
              value={category}
              options={categories}
              onChange={(value) => {
                setCategory(value);
                setOutcome(null);
              }}
            />
          </div>
          {outcome === 'catalogFull' && (
            <p className={styles.notice} role="alert">
              {t('breakdown.catalogFull')}
            </p>
          )}
          {outcome === 'unmarkable' && (
            <p className={styles.notice} role="alert">
              {t('breakdown.tag.noSelection')}
            </p>
          )}
          <DialogActions>
            <Button variant="secondary" onPress={onClose}>
              {t('common.cancel')}
            </Button>
            <Button variant="primary" type="submit" isDisabled={!access.canEdit || catalog.elements === null}>
              {t('breakdown.tag.submit')}
            </Button>
          </DialogActions>
        </form>
      )}
    </Dialog>
  );
}
