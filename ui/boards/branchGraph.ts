/**
 * The branches of an interactive script: which scene leads to which (by its choices, or on to the
 * next scene when it has none), the endings, the choices without a valid target, the scenes in
 * columns by their distance from the first scene, and the layout of the map that draws them.
 */
export type BranchScene = { id: string };
export type BranchChoice = { id: string; scene: string | undefined; target: string | undefined | null; text: string };
export type BranchEdge = { from: string; to: string; choice: { id: string; text: string } | null };

export type BranchGraph = {
  edges: BranchEdge[];
  endings: string[];
  dangling: BranchChoice[];
  columns: string[][];
  unreachable: string[];
};

export function branchGraph(scenes: readonly BranchScene[], choices: readonly BranchChoice[]): BranchGraph {
  const known = new Set(scenes.map((scene) => scene.id));
  const bySceneId = new Map<string, BranchChoice[]>();
  const dangling: BranchChoice[] = [];
  for (const choice of choices) {
    if (choice.target == null || !known.has(choice.target)) dangling.push(choice);
    if (choice.scene === undefined) continue;
    const list = bySceneId.get(choice.scene) ?? [];
    list.push(choice);
    bySceneId.set(choice.scene, list);
  }
  const edges: BranchEdge[] = [];
  const endings: string[] = [];
  scenes.forEach((scene, i) => {
    const own = bySceneId.get(scene.id) ?? [];
    if (own.length === 0) {
      const next = scenes[i + 1];
      if (next === undefined) endings.push(scene.id);
      else edges.push({ from: scene.id, to: next.id, choice: null });
      return;
    }
    for (const choice of own) {
      if (choice.target != null && known.has(choice.target)) edges.push({ from: scene.id, to: choice.target, choice: { id: choice.id, text: choice.text } });
    }
  });

  const distance = new Map<string, number>();
  const leaving = new Map<string, BranchEdge[]>();
  for (const edge of edges) leaving.set(edge.from, [...(leaving.get(edge.from) ?? []), edge]);
  const first = scenes[0];
  if (first !== undefined) {
    distance.set(first.id, 0);
    const queue = [first.id];
    for (let at = 0; at < queue.length; at += 1) {
      const from = queue[at] as string;
      for (const edge of leaving.get(from) ?? []) {
        if (distance.has(edge.to)) continue;
        distance.set(edge.to, (distance.get(from) as number) + 1);
        queue.push(edge.to);
      }
    }
  }
  const columns: string[][] = [];
  const unreachable: string[] = [];
  for (const scene of scenes) {
    const d = distance.get(scene.id);
    if (d === undefined) unreachable.push(scene.id);
    else (columns[d] ??= []).push(scene.id);
  }
  return { edges, endings, dangling, columns, unreachable };
}

export const branchLayout = { cardWidth: 220, cardHeight: 64, columnPitch: 300, rowPitch: 86, left: 24, top: 52, titleTop: 24 } as const;

export type PlacedScene = { id: string; column: number; row: number; x: number; y: number; unreachable: boolean };
export type BranchMapLayout = { cards: PlacedScene[]; byId: Map<string, PlacedScene>; columnCount: number; width: number; height: number };

/** Card places: the distance columns, then one more for the unreachable scenes. */
export function layoutBranchMap(graph: BranchGraph): BranchMapLayout {
  const { left, top, columnPitch, rowPitch } = branchLayout;
  const columns = graph.unreachable.length > 0 ? [...graph.columns, graph.unreachable] : graph.columns;
  const unreachableColumn = graph.unreachable.length > 0 ? columns.length - 1 : -1;
  const cards: PlacedScene[] = [];
  columns.forEach((ids, column) =>
    ids.forEach((id, row) => cards.push({ id, column, row, x: left + column * columnPitch, y: top + row * rowPitch, unreachable: column === unreachableColumn })),
  );
  const tallest = Math.max(1, ...columns.map((ids) => ids.length));
  return {
    cards,
    byId: new Map(cards.map((card) => [card.id, card])),
    columnCount: columns.length,
    width: 48 + columns.length * columnPitch - 80,
    height: 76 + rowPitch * tallest,
  };
}

export const columnTitleX = (column: number) => branchLayout.left + column * branchLayout.columnPitch;

const backEdgeDrop = 22 * 1.6;
const n = (value: number) => String(Math.round(value * 100) / 100);

/** The SVG path of an edge between two cards given by their top-left corners. */
export function edgePath(from: { x: number; y: number; column: number }, to: { x: number; y: number; column: number }): string {
  const { cardWidth: w, cardHeight: h } = branchLayout;
  if (to.column > from.column) {
    const sx = from.x + w;
    const sy = from.y + h / 2;
    const ex = to.x;
    const ey = to.y + h / 2;
    const bend = (ex - sx) / 2;
    return `M ${n(sx)} ${n(sy)} C ${n(sx + bend)} ${n(sy)}, ${n(ex - bend)} ${n(ey)}, ${n(ex)} ${n(ey)}`;
  }
  if (to.column === from.column && to.y > from.y) return `M ${n(from.x + w / 2)} ${n(from.y + h)} L ${n(to.x + w / 2)} ${n(to.y)}`;
  const low = Math.max(from.y, to.y) + h + backEdgeDrop;
  return `M ${n(from.x + w / 2)} ${n(from.y + h)} C ${n(from.x + w / 2)} ${n(low)}, ${n(to.x + w / 2)} ${n(low)}, ${n(to.x + w / 2)} ${n(to.y + h)}`;
}
