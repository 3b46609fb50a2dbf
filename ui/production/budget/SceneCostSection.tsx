/**
 * What the active scene costs, in the inspector: its estimate split into categories, the largest
 * lines, the basis of the estimate and what no scene carries. Loaded lazily with its model, so the
 * editor's first load does not carry the budget or the project's other screenplays.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useStores, useWorkspaceStore } from '../../app/AppProvider';
import type { DocumentSession } from '../../editor/workspace/session';
import { useSessionField } from '../../editor/workspace/useSession';
import { useNamedScripts } from '../../library/projectScripts';
import { draftAnchorOf, structureWithDraftAsMain } from '../../project/drafts';
import { formatEighths } from '../../screenplay/pageMeasures';
import { emptyIndex, type SceneEntry } from '../../screenplay/sceneIndex';
import { Button } from '../../shell/controls';
import type { BoardScript } from '../board';
import { formatDecimal, formatMoney } from './money';
import { costCategories, estimateSceneCost } from './sceneCost';
import { lineLabel, useSceneCostModel } from './sceneCostModel';
import { SceneCostAssumptionsDialog } from './SceneCostAssumptionsDialog';
import styles from '../Breakdown.module.css';
import own from './sceneCost.module.css';

const blankIndex = emptyIndex();

/** The project's screenplays in structure order, the open one with the editor's live index. */
function useCostScripts(session: DocumentSession | null): { scripts: BoardScript[]; ready: boolean } {
  const manifest = useWorkspaceStore((state) => state.manifest);
  const liveIndex = useSessionField(session, (state) => state.index, blankIndex);
  const openId = session?.documentId ?? null;
  const structure = useMemo(() => (manifest === null || openId === null ? manifest : structureWithDraftAsMain(manifest, openId)), [manifest, openId]);
  const named = useNamedScripts(structure);
  const scripts = useMemo(() => {
    if (structure === null) return [];
    const listed: BoardScript[] = named.scripts.map((script) => ({
      documentId: script.documentId,
      documentPart: draftAnchorOf(structure, script.documentId),
      mark: script.mark,
      index: script.index,
    }));
    if (openId === null) return listed;
    const open = listed.findIndex((script) => script.documentId === openId);
    const live: BoardScript = { documentId: openId, documentPart: draftAnchorOf(structure, openId), mark: open < 0 ? '' : listed[open]!.mark, index: liveIndex };
    if (open < 0) return [...listed, live];
    return listed.map((script, at) => (at === open ? live : script));
  }, [structure, named, openId, liveIndex]);
  return { scripts, ready: named.status !== 'loading' };
}

export function SceneCostSection({ session, scene }: { session: DocumentSession | null; scene: SceneEntry }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { workspace } = useStores();
  const navigate = useNavigate();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const [open, setOpen] = useState(true);
  const [assumptions, setAssumptions] = useState(false);
  const language = useSessionField(session, (state) => state.meta?.language ?? 'de', 'de');
  const { scripts, ready } = useCostScripts(session);
  const model = useSceneCostModel(true, projectId, scripts, ready, locale);
  const facts = session?.documentId === undefined ? undefined : model.scenes.find((entry) => entry.key === model.keyOf(session.documentId!, scene.id));
  const estimate = useMemo(
    () => (model.budget === null || facts === undefined ? null : estimateSceneCost(model.plan, model.index, facts, model.assumptions.settings)),
    [model.budget, model.plan, model.index, model.assumptions.settings, facts],
  );
  const currency = model.budget?.currency ?? 'EUR';
  const money = (cents: bigint) => formatMoney(cents, currency, locale);
  const noBudget = model.budget !== null && model.budget.accounts.length === 0;

  const toBudget = async () => {
    if (projectId === null) return;
    try {
      await workspace.getState().session?.flush();
    } catch {
      // The folder shows the budget either way; the editor keeps its unsaved changes.
    }
    navigate(`/project/${encodeURIComponent(projectId)}?tab=budget`);
  };

  let body;
  if (noBudget) {
    body = (
      <>
        <p className={styles.hint}>{t('sceneCost.noBudget')}</p>
        <Button size="sm" isDisabled={projectId === null} onPress={() => void toBudget()}>
          {t('sceneCost.toBudget')}
        </Button>
      </>
    );
  } else if (estimate === null || model.budget === null) {
    body = <p className={styles.hint}>{t('sceneCost.loading')}</p>;
  } else {
    const shown = costCategories.filter((category) => estimate.categories[category] > 0n);
    const day = facts?.day ?? null;
    const dayEighths = day === null ? 0 : (model.index.days.get(day)?.eighths ?? 0);
    const { unrelated } = model.plan;
    body = (
      <>
        {estimate.total > 0n ? (
          <dl className={own.list}>
            {shown.map((category) => (
              <div key={category} className={own.row}>
                <dt>
                  {category === 'night'
                    ? t('sceneCost.nightOf', { percent: formatDecimal(model.assumptions.settings.nightPercent, locale) })
                    : t(`sceneCost.categories.${category}`)}
                </dt>
                <dd>{money(estimate.categories[category])}</dd>
              </div>
            ))}
          </dl>
        ) : (
          <p className={styles.hint}>{t('sceneCost.nothing')}</p>
        )}
        {estimate.lines.length > 0 && (
          <>
            <h4 className={styles.groupTitle}>{t('sceneCost.biggest')}</h4>
            <dl className={own.list}>
              {estimate.lines.slice(0, 3).map((entry) => (
                <div key={entry.line.id} className={own.row}>
                  <dt>{lineLabel(entry.line, model.budget, t('sceneCost.unnamedLine'))}</dt>
                  <dd>{money(entry.amount)}</dd>
                </div>
              ))}
            </dl>
          </>
        )}
        {estimate.daily && (
          <p className={styles.hint}>
            {estimate.basis === 'pages'
              ? t('sceneCost.basis.pages', { pages: formatEighths(estimate.eighthsPerDay) })
              : t('sceneCost.basis.schedule', { day, pages: formatEighths(dayEighths) })}
          </p>
        )}
        <p className={styles.hint}>
          {t('sceneCost.note')}
          {unrelated.amount > 0n && ` ${t('sceneCost.unrelated', { amount: money(unrelated.amount), count: unrelated.lines })}`}
        </p>
        <Button size="sm" isDisabled={projectId === null} onPress={() => setAssumptions(true)}>
          {t('sceneCost.assumptionsButton')}
        </Button>
      </>
    );
  }

  return (
    <details className={styles.disclosure} open={open} onToggle={(event) => setOpen(event.currentTarget.open)} data-testid="scene-cost-section">
      <summary>
        <h3 className={own.title}>
          {t('sceneCost.title')}
          {estimate !== null && !noBudget && <span className={own.total}>{money(estimate.total)}</span>}
        </h3>
      </summary>
      {body}
      {assumptions && projectId !== null && <SceneCostAssumptionsDialog projectId={projectId} language={language} model={model} onClose={() => setAssumptions(false)} />}
    </details>
  );
}
