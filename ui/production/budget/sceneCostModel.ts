/**
 * The scene cost model the inspector and the cost report share: the project's scenes as the
 * estimate sees them, their shooting days from the board, the index, and the plan built from the
 * budget, its fringes and the project's assumptions. Nothing is loaded while it is not enabled.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useProjectDoc } from '../../documents/projectDoc';
import type { OpenDocument } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { namedScripts, useProjectScripts } from '../../documents/projectScripts';
import { draftAnchorOf, structureWithDraftAsMain } from '../../documents/drafts';
import { emptyIndex } from '../../screenplay/sceneIndex';
import { useBoard, type Board, type BoardScript } from '../schedule/board';
import { spokenNames } from '../../screenplay/cast';
import { castOfScene, sceneBreakdownItems, type CatalogLookup } from '../breakdown/catalog';
import { placeKey } from '../contacts/places';
import { sceneKey } from '../schedule/schedule';
import { useCatalog } from '../breakdown/useCatalog';
import type { BudgetData, BudgetLine, FringeSet } from './budgetData';
import type { BudgetContext } from './budgetMath';
import {
  buildCostPlan,
  buildSceneCostIndex,
  defaultSceneCostAssumptions,
  emptyCostPlan,
  observeSceneCostAssumptions,
  readSceneCostAssumptions,
  type CostPlan,
  type SceneCostAssumptions,
  type SceneCostIndex,
  type SceneFacts,
} from './sceneCost';
import { useBudget } from './useBudget';

/** Every scene of the scripts with its shooting day on the board (none without a board). */
export function sceneFactsOf(scripts: readonly BoardScript[], board: Board | null, lookup: CatalogLookup, locale: string): { scenes: SceneFacts[]; dayCount: number } {
  const dayOf = new Map<string, number>();
  if (board !== null) for (const day of board.days) for (const strip of day.strips) dayOf.set(strip.id, day.day);
  const spoken = spokenNames(scripts);
  const scenes = scripts.flatMap((script) =>
    script.index.scenes.map((scene): SceneFacts => {
      const key = sceneKey(script.documentPart, scene.id);
      const location = scene.heading.location;
      const elements = sceneBreakdownItems(scene, lookup).flatMap((item) => (item.element === null ? [] : [item.element.id]));
      return {
        key,
        documentId: script.documentId,
        sceneId: scene.id,
        number: scene.number,
        location,
        time: scene.heading.time,
        eighths: scene.eighths,
        day: dayOf.get(key) ?? null,
        roles: castOfScene(scene, lookup, locale, spoken),
        elements: [...new Set(elements)],
        place: location.trim() === '' ? null : placeKey(location, locale),
        night: scene.heading.timeCategory === 'night',
      };
    }),
  );
  return { scenes, dayCount: board?.days.length ?? 0 };
}

const sameCounts = (a: ReadonlyMap<string, number>, b: ReadonlyMap<string, number>) => a.size === b.size && [...a].every(([key, value]) => b.get(key) === value);
export const sameContext = (a: BudgetContext, b: BudgetContext): boolean =>
  a.shootingDays === b.shootingDays && sameCounts(a.roleDays, b.roleDays) && sameCounts(a.elementDays, b.elementDays);

export type SceneCostModel = {
  loading: boolean;
  budget: BudgetData | null;
  fringes: FringeSet | null;
  assumptions: SceneCostAssumptions;
  scenes: SceneFacts[];
  index: SceneCostIndex;
  plan: CostPlan;
  keyOf: (documentId: string, sceneId: string) => string;
  elementName: (id: string) => string | null;
};

const noScripts: readonly BoardScript[] = [];

/**
 * `scripts` are the screenplays in structure order, the open one with its live index; `ready`
 * is false while a stored screenplay still loads.
 */
export function useSceneCostModel(enabled: boolean, projectId: string | null, scripts: readonly BoardScript[], ready: boolean, locale: string): SceneCostModel {
  const project = enabled ? projectId : null;
  const used = enabled ? scripts : noScripts;
  const budget = useBudget(project);
  const stored = useProjectDoc(project, readSceneCostAssumptions, observeSceneCostAssumptions);
  const { lookup } = useCatalog(project);
  const { board, schedule } = useBoard(project, used, locale);
  const assumptions = stored.data ?? defaultSceneCostAssumptions;
  const facts = useMemo(() => sceneFactsOf(used, board, lookup, locale), [used, board, lookup, locale]);
  const fresh = useMemo(() => buildSceneCostIndex(facts.scenes, facts.dayCount), [facts]);
  // The plan only changes when the day counts do, not with every keystroke in the script.
  const [kept, keep] = useState<BudgetContext>(fresh.context);
  const context = sameContext(kept, fresh.context) ? kept : fresh.context;
  if (context !== kept) keep(context);
  const index = useMemo(() => ({ ...fresh, context }), [fresh, context]);
  const data = budget.data;
  const fringes = budget.fringes;
  const resolveElement = useMemo(() => (id: string) => lookup.byId(id)?.id ?? id, [lookup]);
  const plan = useMemo(
    () => (data === null || fringes === null ? emptyCostPlan : buildCostPlan(data, context, { fringes, assignments: assumptions.assignments, resolveElement })),
    [data, fringes, context, assumptions.assignments, resolveElement],
  );
  const elementName = useMemo(() => (id: string) => lookup.byId(id)?.name ?? null, [lookup]);
  const documentParts = useMemo(() => new Map(used.map((script) => [script.documentId, script.documentPart])), [used]);
  const keyOf = useMemo(() => (documentId: string, sceneId: string) => sceneKey(documentParts.get(documentId) ?? documentId, sceneId), [documentParts]);
  return {
    loading: !enabled || data === null || fringes === null || schedule.data === null || !ready,
    budget: data,
    fringes,
    assumptions,
    scenes: facts.scenes,
    index,
    plan,
    keyOf,
    elementName,
  };
}

/** A line's name for the estimate: description, else its account's name, else the fallback; role lines name their role. */
export function lineLabel(line: BudgetLine, budget: BudgetData | null, fallback: string): string {
  const own = line.description.trim();
  const label = own !== '' ? own : (budget?.accounts.find((account) => account.id === line.account)?.name.trim() ?? '') || fallback;
  if (line.source?.kind === 'roleDays' && !label.toUpperCase().includes(line.source.role.toUpperCase())) return `${label} · ${line.source.role}`;
  return label;
}

const blankIndex = emptyIndex();

/** The project's screenplays in structure order, the open one with the editor's live index; none while not enabled. */
export function useCostScripts(enabled: boolean, session: OpenDocument | null): { scripts: BoardScript[]; ready: boolean } {
  const stored = useWorkspaceStore((state) => state.manifest);
  const manifest = enabled ? stored : null;
  const liveIndex = useOpenDocumentField(session, (state) => state.index, blankIndex);
  const openId = session?.documentId ?? null;
  const structure = useMemo(() => (manifest === null || openId === null ? manifest : structureWithDraftAsMain(manifest, openId)), [manifest, openId]);
  // The open screenplay is the editor's: its stored content is not loaded and indexed again.
  const loaded = useProjectScripts(structure, openId);
  const { t } = useTranslation();
  const scripts = useMemo(() => {
    if (structure === null) return [];
    const indexes = new Map<string, { documentId: string; index: BoardScript['index'] }>(loaded.scripts);
    if (openId !== null) indexes.set(openId, { documentId: openId, index: liveIndex });
    const listed: BoardScript[] = namedScripts(structure, indexes, (number) => t('workspace.structure.episode', { number })).map((script) => ({
      documentId: script.documentId,
      documentPart: draftAnchorOf(structure, script.documentId),
      mark: script.mark,
      index: script.index,
    }));
    if (openId === null || listed.some((script) => script.documentId === openId)) return listed;
    return [...listed, { documentId: openId, documentPart: draftAnchorOf(structure, openId), mark: '', index: liveIndex }];
  }, [structure, loaded.scripts, openId, liveIndex, t]);
  return { scripts, ready: loaded.status !== 'loading' };
}
