/**
 * What the active scene costs, in the inspector: its estimate split into categories, the largest
 * lines, the basis of the estimate and what no scene carries. Loaded lazily with its model, so the
 * editor's first load does not carry the budget or the project's other screenplays.
 */
import { lazy, Suspense, useDeferredValue, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import type { OpenDocument } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { eighthsPluralCount, formatEighths } from '../../screenplay/pageMeasures';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import type { BoardScript } from '../schedule/board';
import { Button } from '../../shell/controls';
import { formatDecimal, formatMoney } from './money';
import { costCategories, estimateSceneCost } from './sceneCost';
import { lineLabel, useCostScripts, useSceneCostModel } from './sceneCostModel';
import { SceneCostAssumptionsDialog } from './SceneCostAssumptionsDialog';
import { useBudget } from './useBudget';
import { useAfterFrame } from '../../shell/useAfterFrame';
import styles from '../Breakdown.module.css';

const ReportsDialog = lazy(async () => ({ default: (await import('../reports/ReportsDialog')).ReportsDialog }));
const noScenes = { scenes: [], characters: [] };
const noScripts: BoardScript[] = [];
import own from './sceneCost.module.css';

export function SceneCostSection({ session, scene }: { session: OpenDocument | null; scene: SceneEntry }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { workspace } = useStores();
  const navigate = useNavigate();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const [open, setOpen] = useState(true);
  const [assumptions, setAssumptions] = useState(false);
  const [report, setReport] = useState(false);
  const language = useOpenDocumentField(session, (state) => state.meta?.language ?? 'de', 'de');
  const formatProfile = useOpenDocumentField(session, (state) => state.meta?.formatProfile ?? 'screenplay-a4', 'screenplay-a4');
  const scriptTitle = useOpenDocumentField(session, (state) => state.meta?.titlePage?.title.trim() ?? '', '');
  const projectTitle = useWorkspaceStore((state) => state.manifest?.title ?? '');
  const sessionIndex = useOpenDocumentField(session, (state) => state.index, null);
  // Without a budget line to estimate with, the project's scripts are neither loaded nor read:
  // the section only says that there is no budget.
  const budget = useBudget(projectId);
  const priced = budget.data !== null && budget.data.accounts.length > 0;
  const current = useCostScripts(priced, session);
  // The estimate follows the scripts in a render of its own, after the page's: the open script's
  // index changes as it opens and at every pause in typing, and the model reads every scene. The
  // first one too: the section shows while the script's editor registers, and reading a long
  // script's scenes in that render held its first frame.
  const deferred = useDeferredValue(current.scripts, noScripts);
  // The model reads every scene of every script at once: the first scripts it gets reach it in a
  // task after the inspector's frame, the section saying "loading" meanwhile.
  const scripts = useAfterFrame(deferred, noScripts);
  const ready = useDeferredValue(current.ready, false) && scripts === deferred;
  const costScope = useMemo(() => ({ scripts, ready, openDocumentId: session?.documentId ?? null }), [scripts, ready, session]);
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
              ? t('sceneCost.basis.pages', { pages: formatEighths(estimate.eighthsPerDay), count: eighthsPluralCount(estimate.eighthsPerDay) })
              : t('sceneCost.basis.schedule', { day, pages: formatEighths(dayEighths), count: eighthsPluralCount(dayEighths) })}
          </p>
        )}
        <p className={styles.hint}>
          {t('sceneCost.note')}
          {unrelated.amount > 0n && ` ${t('sceneCost.unrelated', { amount: money(unrelated.amount), count: unrelated.lines })}`}
        </p>
        <div className={own.actions}>
          <Button size="sm" isDisabled={projectId === null} onPress={() => setAssumptions(true)}>
            {t('sceneCost.assumptionsButton')}
          </Button>
          <Button size="sm" onPress={() => setReport(true)}>
            {t('sceneCost.reportButton')}
          </Button>
        </div>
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
      {assumptions && projectId !== null && <SceneCostAssumptionsDialog projectId={projectId} model={model} onClose={() => setAssumptions(false)} />}
      {report && (
        <Suspense fallback={null}>
          <ReportsDialog
            initial="sceneCost"
            title={scriptTitle || projectTitle}
            source={sessionIndex ?? noScenes}
            language={language}
            formatProfile={formatProfile}
            projectId={projectId}
            costScope={costScope}
            onClose={() => setReport(false)}
          />
        </Suspense>
      )}
    </details>
  );
}
