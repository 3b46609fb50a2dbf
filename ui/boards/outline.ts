/**
 * The outline of a screenplay: its sections (acts, sequences, parts) and scenes as one list in
 * document order, each row with its depth; a section row counts the scenes it holds. Also the
 * choice of scenes that open three acts by length.
 */
export type OutlineScene = { id: string; eighths: number };
export type OutlineSection = { id: string; level: number; sceneIndex: number };

export type OutlineRow<S extends OutlineScene, T extends OutlineSection> =
  | { kind: 'section'; key: string; section: T; depth: number; scenes: number; eighths: number }
  | { kind: 'scene'; key: string; scene: S; depth: number; sectionId: string | null };

export const sectionRowKey = (sectionId: string) => `section:${sectionId}`;

export function outlineRows<S extends OutlineScene, T extends OutlineSection>(scenes: readonly S[], sections: readonly T[]): OutlineRow<S, T>[] {
  const rows: OutlineRow<S, T>[] = [];
  const open: T[] = [];
  let next = 0;
  const emitSection = (section: T) => {
    while (open.length > 0 && (open.at(-1) as T).level >= section.level) open.pop();
    rows.push({ kind: 'section', key: sectionRowKey(section.id), section, depth: open.length, scenes: 0, eighths: 0 });
    open.push(section);
  };
  scenes.forEach((scene, i) => {
    while (next < sections.length && (sections[next] as T).sceneIndex <= i) emitSection(sections[next++] as T);
    rows.push({ kind: 'scene', key: scene.id, scene, depth: open.length, sectionId: open.at(-1)?.id ?? null });
  });
  while (next < sections.length) emitSection(sections[next++] as T);

  rows.forEach((row, at) => {
    if (row.kind !== 'section') return;
    for (let i = at + 1; i < rows.length; i += 1) {
      const later = rows[i] as OutlineRow<S, T>;
      if (later.kind === 'section') {
        if (later.section.level <= row.section.level) break;
        continue;
      }
      row.scenes += 1;
      row.eighths += later.scene.eighths;
    }
  });
  return rows;
}

/**
 * The scenes that open three acts: the first scene and the scenes whose starts lie nearest to a
 * quarter and to three quarters of the length (the earlier on a tie), in script order. Two when
 * both marks pick one scene; none below three scenes.
 */
export function threeActStarts(scenes: readonly OutlineScene[]): string[] {
  if (scenes.length < 3) return [];
  const total = scenes.reduce((sum, scene) => sum + scene.eighths, 0);
  const starts: number[] = [];
  let running = 0;
  for (const scene of scenes) {
    starts.push(running);
    running += scene.eighths;
  }
  const nearest = (mark: number) => {
    let best = 1;
    for (let i = 2; i < scenes.length; i += 1) {
      if (Math.abs((starts[i] as number) - mark) < Math.abs((starts[best] as number) - mark)) best = i;
    }
    return best;
  };
  const chosen = [...new Set([0, nearest(total * 0.25), nearest(total * 0.75)])].sort((a, b) => a - b);
  return chosen.map((i) => (scenes[i] as OutlineScene).id);
}
