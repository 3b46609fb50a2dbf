/**
 * The branch map of an interactive script: its scenes in columns by their distance from the first
 * scene, the edges between them, the choices without a valid target, and the dialog that plays the
 * story through choice by choice on a copy of the script taken when it opens.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions } from '../shell/controls';
import type { ProjectViewProps } from '../editor/workspace/views';
import type { OpenDocument } from '../documents/openDocument';
import { elementText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { indexContent, type ScriptIndex } from '../screenplay/sceneIndex';
import { branchGraph, branchLayout, columnTitleX, edgePath, layoutBranchMap } from './branchGraph';
import { scenesById, useBoardSession } from './shared';
import styles from './boards.module.css';

export function BranchMapView({ onOpenScene }: ProjectViewProps) {
  const { t } = useTranslation();
  const { session, index } = useBoardSession();
  const graph = useMemo(() => branchGraph(index.scenes, index.choices), [index.scenes, index.choices]);
  const layout = useMemo(() => layoutBranchMap(graph), [graph]);
  const scenes = useMemo(() => scenesById(index.scenes), [index.scenes]);
  const [playing, setPlaying] = useState(false);
  const endings = new Set(graph.endings);
  const choiceCount = new Map<string, number>();
  for (const choice of index.choices) if (choice.scene !== undefined) choiceCount.set(choice.scene, (choiceCount.get(choice.scene) ?? 0) + 1);

  const facts = [
    t('library.scenes', { count: index.scenes.length }),
    t('branches.choices', { count: index.choices.length }),
    ...(graph.dangling.length > 0 ? [t('branches.dangling', { count: graph.dangling.length })] : []),
    ...(graph.unreachable.length > 0 ? [t('branches.unreachable', { count: graph.unreachable.length })] : []),
  ];
  const columnTitle = (column: number) =>
    graph.unreachable.length > 0 && column === layout.columnCount - 1 ? t('branches.unreachableColumn') : column === 0 ? t('branches.start') : t('branches.step', { count: column });

  return (
    <section className={styles.view} aria-labelledby="branches-title" data-testid="branch-map">
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="branches-title" className={styles.title}>
            {t('branches.title')}
          </h2>
          <span className={styles.facts}>{facts.join(' · ')}</span>
        </div>
        <div className={styles.tools}>
          <Button size="sm" variant="primary" onPress={() => setPlaying(true)} isDisabled={index.scenes.length === 0 || session?.getDocument === undefined}>
            {t('branches.play')}
          </Button>
        </div>
      </header>
      {index.scenes.length === 0 ? (
        <p className={styles.emptyBox}>{t('branches.empty')}</p>
      ) : (
        <div className={styles.mapScroll}>
          <div className={styles.map} style={{ width: layout.width, height: layout.height }}>
            <svg className={styles.edges} width={layout.width} height={layout.height} aria-hidden="true">
              <defs>
                <marker id="branch-arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">
                  <path d="M 0 0 L 10 5 L 0 10 z" className={styles.arrowHead} />
                </marker>
              </defs>
              {graph.edges.map((edge, at) => {
                const from = layout.byId.get(edge.from);
                const to = layout.byId.get(edge.to);
                if (!from || !to) return null;
                return (
                  <path
                    key={`${edge.from}-${edge.to}-${at}`}
                    d={edgePath(from, to)}
                    className={edge.choice ? styles.choiceEdge : styles.nextEdge}
                    data-edge={`${edge.from}>${edge.to}`}
                    markerEnd="url(#branch-arrow)"
                  >
                    {edge.choice && <title>{edge.choice.text || t('branches.untitledChoice')}</title>}
                  </path>
                );
              })}
            </svg>
            {Array.from({ length: layout.columnCount }, (_, column) => (
              <span key={column} className={styles.columnTitle} style={{ left: columnTitleX(column), top: branchLayout.titleTop }}>
                {columnTitle(column)}
              </span>
            ))}
            {layout.cards.map((card) => {
              const scene = scenes.get(card.id);
              if (!scene) return null;
              const count = choiceCount.get(card.id) ?? 0;
              return (
                <button
                  key={card.id}
                  type="button"
                  className={styles.branchCard}
                  data-scene-id={card.id}
                  data-unreachable={card.unreachable || undefined}
                  style={{ left: card.x, top: card.y, width: branchLayout.cardWidth, height: branchLayout.cardHeight }}
                  aria-label={t('branches.open', { number: scene.number, heading: scene.headingText })}
                  onClick={() => onOpenScene(card.id)}
                >
                  <span className={styles.branchHead}>
                    <span className={styles.cardNumber}>{scene.number}</span> {scene.headingText}
                  </span>
                  <span className={styles.branchFoot}>
                    {count > 0 ? t('branches.choices', { count }) : endings.has(card.id) ? t('branches.ending') : t('branches.next')}
                    {card.unreachable && <span className={styles.unreachableMark}> · {t('branches.unreachableMark')}</span>}
                  </span>
                </button>
              );
            })}
          </div>
        </div>
      )}
      {graph.dangling.length > 0 && (
        <section className={styles.dangling} aria-labelledby="branches-dangling">
          <h3 id="branches-dangling" className={styles.subTitle}>
            {t('branches.danglingTitle')}
          </h3>
          <ul>
            {graph.dangling.map((choice) => {
              const scene = choice.scene !== undefined ? scenes.get(choice.scene) : undefined;
              return (
                <li key={choice.id}>
                  <button type="button" className={styles.linkButton} disabled={scene === undefined} onClick={() => scene && onOpenScene(scene.id)}>
                    {scene ? `${scene.number} · ` : ''}→ {choice.text || t('branches.untitledChoice')}
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {playing && session?.getDocument && <PlayThrough session={session} onClose={() => setPlaying(false)} />}
    </section>
  );
}

function PlayThrough({ session, onClose }: { session: OpenDocument; onClose: () => void }) {
  const { t } = useTranslation();
  const [script] = useState<{ content: ScreenplayContent; index: ScriptIndex }>(() => {
    const content = session.getDocument!() as ScreenplayContent;
    return { content, index: indexContent(content) };
  });
  const first = script.index.scenes[0];
  const [path, setPath] = useState<string[]>(first ? [first.id] : []);
  const scenes = useMemo(() => scenesById(script.index.scenes), [script]);
  const current = scenes.get(path.at(-1) ?? '');
  if (!current) return null;
  const elements = script.content.elements
    .slice(current.elementIndex, current.elementIndex + current.elementCount)
    .filter((element) => element.type !== 'choice' && element.type !== 'page_break');
  const choices = script.index.choices.filter((choice) => choice.scene === current.id);
  const next = script.index.scenes[current.index + 1];
  const go = (sceneId: string) => setPath((previous) => [...previous, sceneId]);

  return (
    <Dialog title={t('branches.playTitle', { number: current.number })} size="large" isOpen onOpenChange={(open) => !open && onClose()}>
      <div className={styles.play} data-testid="play-scene" data-scene-id={current.id}>
        {elements.map((element) => (
          <p key={element.id} data-element={element.type}>
            {elementText(element)}
          </p>
        ))}
      </div>
      <div className={styles.playOptions}>
        {choices.length > 0 ? (
          choices.map((choice) => {
            const open = choice.target === undefined || !scenes.has(choice.target);
            return (
              <Button key={choice.id} isDisabled={open} onPress={() => choice.target && go(choice.target)}>
                {`→ ${choice.text || t('branches.untitledChoice')}${open ? ` (${t('editor.choiceWithoutTarget')})` : ''}`}
              </Button>
            );
          })
        ) : next ? (
          <Button variant="primary" onPress={() => go(next.id)}>
            {t('branches.goOn')}
          </Button>
        ) : (
          <p className={styles.theEnd}>{t('branches.theEnd')}</p>
        )}
      </div>
      <DialogActions>
        <Button isDisabled={path.length < 2} onPress={() => setPath((previous) => previous.slice(0, -1))}>
          {t('branches.back')}
        </Button>
        <Button isDisabled={path.length < 2} onPress={() => setPath((previous) => previous.slice(0, 1))}>
          {t('branches.restart')}
        </Button>
        <Button variant="primary" onPress={onClose}>
          {t('common.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
