/**
 * The modal sketch editor: tools, colours and strokes over a 1600 × 900 canvas bound to one
 * sketch's shapes in the project document. Every user action is one step of the sketch's undo
 * history; an eraser sweep removes each shape in a step of its own.
 */
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowClockwise, ArrowCounterClockwise, ArrowUUpLeft, ArrowUUpRight } from '@phosphor-icons/react';
import type * as Y from 'yjs';
import { useDocSelector } from '../documents/projectDoc';
import { newElementId } from '../screenplay/ids';
import { Button, Dialog, DialogActions, IconButton } from '../shell/controls';
import { ShapeView } from './SketchDrawing';
import {
  canvasHeight,
  canvasWidth,
  moveShape,
  rotateBy,
  shapeBounds,
  shapePath,
  sketchColorNames,
  sketchColors,
  shapeLimits,
  simplifyPoints,
  snapAngle,
  squareSize,
  symbolKinds,
  tooSmall,
  type Point,
  type Shape,
  type SketchColor,
  type SymbolKind,
} from '../documents/sketchShapes';
import {
  addShape,
  deleteShapes,
  observeSketches,
  readSketches,
  renameSketch,
  replaceShapes,
  sketchNameLimit,
  sketchUndoManager,
} from './sketchStore';
import styles from './Material.module.css';

const drawTools = ['select', 'pen', 'line', 'arrow', 'rect', 'ellipse', 'text', 'erase'] as const;
type DrawTool = (typeof drawTools)[number];
type Tool = DrawTool | `symbol:${SymbolKind}`;
const strokes = { thin: 3, medium: 6, thick: 12 } as const;
type Stroke = keyof typeof strokes;

type TextBox = { id: string | null; at: Point; text: string; fontSize: number; color: SketchColor };
type Drag = { start: Point; last: Point; moved: boolean };

const isSymbolTool = (tool: Tool): tool is `symbol:${SymbolKind}` => tool.startsWith('symbol:');

export function SketchEditor({ doc, sketchId, canEdit, onClose }: { doc: Y.Doc; sketchId: string; canEdit: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const sketches = useDocSelector(doc, readSketches, observeSketches) ?? [];
  const sketch = sketches.find((entry) => entry.id === sketchId);
  const shapes = useMemo(() => sketch?.shapes ?? [], [sketch]);
  const undo = useMemo(() => sketchUndoManager(doc, sketchId), [doc, sketchId]);
  const [tool, setTool] = useState<Tool>(canEdit ? 'pen' : 'select');
  const [color, setColor] = useState<SketchColor>('ink');
  const [stroke, setStroke] = useState<Stroke>('medium');
  const [selection, setSelection] = useState<string[]>([]);
  const [drawing, setDrawing] = useState<Shape | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [erasing, setErasing] = useState(false);
  const [textBox, setTextBox] = useState<TextBox | null>(null);
  const [, setStacks] = useState(0);
  const svg = useRef<SVGSVGElement | null>(null);
  const textArea = useRef<HTMLTextAreaElement | null>(null);

  useEffect(() => {
    const changed = () => setStacks((n) => n + 1);
    undo.on('stack-item-added', changed);
    undo.on('stack-item-popped', changed);
    return () => {
      undo.off('stack-item-added', changed);
      undo.off('stack-item-popped', changed);
    };
  }, [undo]);
  useEffect(() => textArea.current?.focus(), [textBox?.id, textBox?.at]);
  const [canvasPx, setCanvasPx] = useState(1000);
  useEffect(() => {
    const element = svg.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setCanvasPx(element.clientWidth || 1000));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  /** One user action, one undo step. */
  const step = (action: () => void) => {
    undo.stopCapturing();
    action();
    undo.stopCapturing();
  };
  const selected = shapes.filter((shape) => selection.includes(shape.id));
  const byId = (id: string) => shapes.find((shape) => shape.id === id);

  const toCanvas = (event: { clientX: number; clientY: number }): Point => {
    const matrix = svg.current?.getScreenCTM();
    if (!svg.current || !matrix) return [800, 450];
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
    return [Math.round(point.x), Math.round(point.y)];
  };

  const commitText = () => {
    if (!textBox) return;
    const text = textBox.text.replace(/\s+$/u, '').slice(0, shapeLimits.text);
    const existing = textBox.id ? byId(textBox.id) : undefined;
    step(() => {
      if (existing) {
        if (text === '') deleteShapes(doc, sketchId, [existing.id]);
        else if (existing.kind === 'text' && existing.text !== text) replaceShapes(doc, sketchId, [{ ...existing, text }]);
      } else if (text !== '') {
        addShape(doc, sketchId, { id: newElementId(), kind: 'text', color: textBox.color, at: textBox.at, text, fontSize: textBox.fontSize });
      }
    });
    setTextBox(null);
  };

  const chooseTool = (next: Tool) => {
    commitText();
    if (next !== 'select') setSelection([]);
    setTool(next);
  };

  const placeSymbol = (symbol: SymbolKind, at: Point) => {
    const id = newElementId();
    step(() => addShape(doc, sketchId, { id, kind: 'symbol', color, symbol, at, rotation: 0, label: '' }));
    setSelection([id]);
  };

  const topmostAt = (target: EventTarget | null): Shape | undefined => {
    const id = (target as Element | null)?.closest?.('[data-hit]')?.getAttribute('data-hit');
    return id ? byId(id) : undefined;
  };

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (event.button !== 0 || textBox || !canEdit) return;
    const at = toCanvas(event);
    svg.current?.setPointerCapture?.(event.pointerId);
    const width = strokes[stroke];
    switch (tool) {
      case 'select': {
        const hit = topmostAt(event.target);
        if (!hit) {
          setSelection([]);
          return;
        }
        if (!selection.includes(hit.id)) setSelection(event.shiftKey ? [...selection, hit.id] : [hit.id]);
        setDrag({ start: at, last: at, moved: false });
        return;
      }
      case 'erase': {
        const hit = topmostAt(event.target);
        if (hit) step(() => deleteShapes(doc, sketchId, [hit.id]));
        setErasing(true);
        return;
      }
      case 'pen':
        setDrawing({ id: newElementId(), kind: 'pen', color, width, points: [at] });
        return;
      case 'line':
      case 'arrow':
        setDrawing({ id: newElementId(), kind: tool, color, width, from: at, to: at });
        return;
      case 'rect':
      case 'ellipse':
        setDrawing({ id: newElementId(), kind: tool, color, width, at, size: [0, 0] });
        return;
      case 'text':
        setTextBox({ id: null, at, text: '', fontSize: 40, color });
        return;
      default:
        if (isSymbolTool(tool)) placeSymbol(tool.slice('symbol:'.length) as SymbolKind, at);
    }
  };

  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    if (erasing) {
      const under = document.elementFromPoint(event.clientX, event.clientY);
      const hit = topmostAt(under);
      if (hit) step(() => deleteShapes(doc, sketchId, [hit.id]));
      return;
    }
    if (drag) {
      const at = toCanvas(event);
      setDrag({ ...drag, last: at, moved: drag.moved || at[0] !== drag.start[0] || at[1] !== drag.start[1] });
      return;
    }
    if (!drawing) return;
    const at = toCanvas(event);
    if (drawing.kind === 'pen') setDrawing({ ...drawing, points: [...drawing.points, at] });
    else if (drawing.kind === 'line' || drawing.kind === 'arrow') setDrawing({ ...drawing, to: event.shiftKey ? snapAngle(drawing.from, at) : at });
    else if (drawing.kind === 'rect' || drawing.kind === 'ellipse') {
      const size: [number, number] = [at[0] - drawing.at[0], at[1] - drawing.at[1]];
      setDrawing({ ...drawing, size: event.shiftKey ? squareSize(size) : size });
    }
  };

  const onPointerUp = () => {
    if (erasing) setErasing(false);
    if (drag) {
      const dx = drag.last[0] - drag.start[0];
      const dy = drag.last[1] - drag.start[1];
      if (drag.moved && (dx !== 0 || dy !== 0)) step(() => replaceShapes(doc, sketchId, selected.map((shape) => moveShape(shape, dx, dy))));
      setDrag(null);
    }
    if (drawing) {
      const finished = drawing.kind === 'pen' ? { ...drawing, points: simplifyPoints(drawing.points) } : drawing;
      if (!tooSmall(finished)) step(() => addShape(doc, sketchId, finished));
      setDrawing(null);
    }
  };

  const onDoubleClick = (event: React.MouseEvent<SVGSVGElement>) => {
    if (tool !== 'select' || !canEdit) return;
    const hit = topmostAt(event.target);
    if (hit?.kind === 'text') setTextBox({ id: hit.id, at: hit.at, text: hit.text, fontSize: hit.fontSize, color: hit.color });
  };

  const removeSelection = () => {
    if (selection.length === 0) return;
    step(() => deleteShapes(doc, sketchId, selection));
    setSelection([]);
  };

  const onKeyDown = (event: KeyboardEvent<SVGSVGElement>) => {
    if (!canEdit || textBox) return;
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    const handled = () => event.preventDefault();
    if (mod && key === 'z' && !event.shiftKey) return handled(), undo.undo();
    if (mod && ((key === 'z' && event.shiftKey) || key === 'y')) return handled(), undo.redo();
    if (mod && key === 'a') {
      handled();
      setTool('select');
      setSelection(shapes.map((shape) => shape.id));
      return;
    }
    if (event.key === 'Enter' && selection.length === 0) {
      handled();
      if (tool === 'text') setTextBox({ id: null, at: [800, 450], text: '', fontSize: 40, color });
      else if (isSymbolTool(tool)) placeSymbol(tool.slice('symbol:'.length) as SymbolKind, [800, 450]);
      return;
    }
    if (event.key === 'Delete' || event.key === 'Backspace') return handled(), removeSelection();
    if (event.key === 'Escape' && selection.length > 0) return handled(), setSelection([]);
    const arrows: Record<string, Point> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const direction = arrows[event.key];
    if (direction && selected.length > 0) {
      handled();
      const distance = event.shiftKey ? 50 : 10;
      step(() => replaceShapes(doc, sketchId, selected.map((shape) => moveShape(shape, direction[0] * distance, direction[1] * distance))));
    }
  };

  const recolor = (next: SketchColor) => {
    setColor(next);
    if (selected.length > 0) step(() => replaceShapes(doc, sketchId, selected.map((shape) => ({ ...shape, color: next }))));
  };
  const restroke = (next: Stroke) => {
    setStroke(next);
    const widths = selected.filter((shape) => shape.kind !== 'text' && shape.kind !== 'symbol');
    if (widths.length > 0) step(() => replaceShapes(doc, sketchId, widths.map((shape) => ({ ...shape, width: strokes[next] }) as Shape)));
  };
  const clearAll = () => {
    step(() => deleteShapes(doc, sketchId, shapes.map((shape) => shape.id)));
    setSelection([]);
  };

  const close = () => {
    commitText();
    onClose();
  };

  const onlySymbol = selected.length === 1 && selected[0]?.kind === 'symbol' ? selected[0] : null;
  const offset: Point = drag?.moved ? [drag.last[0] - drag.start[0], drag.last[1] - drag.start[1]] : [0, 0];
  const hint = onlySymbol
    ? t(`material.sketch.symbols.${onlySymbol.symbol}`)
    : selection.length > 0
      ? t('material.sketch.selected', { count: selection.length })
      : isSymbolTool(tool)
        ? t('material.sketch.placeSymbol')
        : t(`material.sketch.hints.${tool}`);
  const hitAreas = tool === 'select' || tool === 'erase';
  const off = !canEdit;

  return (
    <Dialog title={sketch?.name || t('material.sketch.untitled')} size="wide" isOpen onOpenChange={(open) => !open && close()}>
      <div className={styles.sketchEditor}>
        <div className={styles.row}>
          <label className={styles.field}>
            {t('material.sketch.name')}
            <input
              className={styles.plainInput}
              value={sketch?.name ?? ''}
              maxLength={sketchNameLimit}
              readOnly={off}
              onChange={(event) => renameSketch(doc, sketchId, event.target.value)}
            />
          </label>
        </div>
        <div role="toolbar" aria-label={t('material.sketch.tools.label')} className={styles.toolbar}>
          {drawTools.map((entry) => (
            <Button key={entry} size="sm" variant={tool === entry ? 'primary' : 'ghost'} aria-pressed={tool === entry} isDisabled={off} onPress={() => chooseTool(entry)}>
              {t(`material.sketch.tools.${entry}`)}
            </Button>
          ))}
          {symbolKinds.map((symbol) => {
            const entry: Tool = `symbol:${symbol}`;
            return (
              <Button key={symbol} size="sm" variant={tool === entry ? 'primary' : 'ghost'} aria-pressed={tool === entry} isDisabled={off} onPress={() => chooseTool(entry)}>
                {t(`material.sketch.symbols.${symbol}`)}
              </Button>
            );
          })}
        </div>
        <div className={styles.toolbar}>
          <span role="group" aria-label={t('material.sketch.colorLabel')} className={styles.chips}>
            {sketchColorNames.map((name) => (
              <Button key={name} size="sm" variant={color === name ? 'secondary' : 'ghost'} aria-pressed={color === name} isDisabled={off} onPress={() => recolor(name)}>
                <span className={styles.swatch} style={{ background: sketchColors[name] }} aria-hidden="true" />
                {t(`material.sketch.colors.${name}`)}
              </Button>
            ))}
          </span>
          <span role="group" aria-label={t('material.sketch.strokes.label')} className={styles.chips}>
            {(Object.keys(strokes) as Stroke[]).map((name) => (
              <Button key={name} size="sm" variant={stroke === name ? 'secondary' : 'ghost'} aria-pressed={stroke === name} isDisabled={off} onPress={() => restroke(name)}>
                {t(`material.sketch.strokes.${name}`)}
              </Button>
            ))}
          </span>
          <IconButton icon={<ArrowUUpLeft size={16} aria-hidden="true" />} label={t('material.sketch.undo')} shortcutLabel="Ctrl+Z" isDisabled={off || undo.undoStack.length === 0} onPress={() => undo.undo()} />
          <IconButton icon={<ArrowUUpRight size={16} aria-hidden="true" />} label={t('material.sketch.redo')} shortcutLabel="Ctrl+Y" isDisabled={off || undo.redoStack.length === 0} onPress={() => undo.redo()} />
          <Button size="sm" variant="ghost" isDisabled={off || shapes.length === 0} onPress={clearAll}>
            {t('material.sketch.clear')}
          </Button>
        </div>
        <div className={styles.canvasWrap}>
          <svg
            ref={svg}
            className={styles.canvas}
            viewBox={`0 0 ${canvasWidth} ${canvasHeight}`}
            role="application"
            aria-label={t('material.sketch.canvas')}
            tabIndex={0}
            data-tool={tool}
            data-shapes={shapes.length}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerUp}
            onDoubleClick={onDoubleClick}
            onKeyDown={onKeyDown}
          >
            <rect width={canvasWidth} height={canvasHeight} fill="#fff" />
            {shapes.map((shape) => {
              if (textBox?.id === shape.id) return null;
              const shown = selection.includes(shape.id) && (offset[0] !== 0 || offset[1] !== 0) ? moveShape(shape, offset[0], offset[1]) : shape;
              return <ShapeView key={shape.id} shape={shown} />;
            })}
            {drawing && <ShapeView shape={drawing} />}
            {selected.map((shape) => {
              const box = shapeBounds(moveShape(shape, offset[0], offset[1]));
              return <rect key={shape.id} x={box.x - 10} y={box.y - 10} width={box.w + 20} height={box.h + 20} fill="none" stroke="#2856c9" strokeDasharray="8 6" strokeWidth={2} pointerEvents="none" />;
            })}
            {hitAreas &&
              shapes.map((shape) => {
                if (shape.kind === 'text' || shape.kind === 'symbol') {
                  const box = shapeBounds(shape);
                  return <rect key={`hit-${shape.id}`} data-hit={shape.id} x={box.x - 6} y={box.y - 6} width={box.w + 12} height={box.h + 12} fill="transparent" />;
                }
                return <path key={`hit-${shape.id}`} data-hit={shape.id} d={shapePath(shape)} fill="none" stroke="transparent" strokeWidth={Math.max(28, shape.width + 20)} strokeLinecap="round" />;
              })}
          </svg>
          {textBox && (
            <textarea
              ref={textArea}
              className={styles.textBox}
              aria-label={t('material.sketch.tools.text')}
              value={textBox.text}
              maxLength={shapeLimits.text}
              style={{
                left: `${(textBox.at[0] / canvasWidth) * 100}%`,
                top: `${(textBox.at[1] / canvasHeight) * 100}%`,
                color: sketchColors[textBox.color],
                fontSize: `${(textBox.fontSize * canvasPx) / canvasWidth}px`,
              }}
              onChange={(event) => setTextBox({ ...textBox, text: event.target.value })}
              onBlur={commitText}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && !event.shiftKey) {
                  event.preventDefault();
                  commitText();
                } else if (event.key === 'Escape') {
                  event.preventDefault();
                  event.stopPropagation();
                  setTextBox(null);
                }
              }}
            />
          )}
        </div>
        <div className={styles.row}>
          <span className={styles.status} role="status" aria-live="polite">
            {hint}
          </span>
          {onlySymbol && canEdit && (
            <>
              <label className={styles.field}>
                {t('material.sketch.label')}
                <input
                  className={styles.plainInput}
                  value={onlySymbol.label}
                  maxLength={shapeLimits.label}
                  onChange={(event) => onlySymbol.kind === 'symbol' && replaceShapes(doc, sketchId, [{ ...onlySymbol, label: event.target.value }])}
                />
              </label>
              <IconButton
                icon={<ArrowCounterClockwise size={16} aria-hidden="true" />}
                label={t('material.sketch.rotateLeft')}
                onPress={() => onlySymbol.kind === 'symbol' && step(() => replaceShapes(doc, sketchId, [{ ...onlySymbol, rotation: rotateBy(onlySymbol.rotation, -45) }]))}
              />
              <IconButton
                icon={<ArrowClockwise size={16} aria-hidden="true" />}
                label={t('material.sketch.rotateRight')}
                onPress={() => onlySymbol.kind === 'symbol' && step(() => replaceShapes(doc, sketchId, [{ ...onlySymbol, rotation: rotateBy(onlySymbol.rotation, 45) }]))}
              />
            </>
          )}
          {selection.length > 0 && canEdit ? (
            <Button size="sm" variant="ghost" onPress={removeSelection}>
              {t('material.sketch.delete')}
            </Button>
          ) : (
            <span className={styles.status}>{t('material.sketch.shapes', { count: shapes.length })}</span>
          )}
        </div>
        <DialogActions>
          <Button variant="primary" onPress={close}>
            {t('material.sketch.done')}
          </Button>
        </DialogActions>
      </div>
    </Dialog>
  );
}

