// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { SketchEditor } from './SketchEditor';
import { createSketch, readSketchShapes } from './sketchStore';

let view: Rendered | null = null;

// jsdom lays nothing out: the canvas maps the page's points onto itself.
class IdentityPoint {
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}
  matrixTransform() {
    return this;
  }
}

beforeEach(() => {
  vi.stubGlobal('DOMPoint', IdentityPoint);
  Object.defineProperty(SVGElement.prototype, 'getScreenCTM', { configurable: true, value: () => ({ inverse: () => ({}) }) });
});

afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.unstubAllGlobals();
  delete (SVGElement.prototype as { getScreenCTM?: unknown }).getScreenCTM;
  document.body.innerHTML = '';
});

async function editor() {
  const doc = new Y.Doc();
  createSketch(doc, 's1', 'Skizze 1', '2026-12-25');
  const harness = await frameHarness({});
  view = await render(harness.wrap(<SketchEditor doc={doc} sketchId="s1" canEdit onClose={() => undefined} />));
  await settle();
  const canvas = document.querySelector<SVGSVGElement>('svg[role="application"]')!;
  const tool = (name: string) => act(async () => [...document.querySelectorAll<HTMLButtonElement>('[role="toolbar"] button')].find((button) => button.getAttribute('aria-label') === name || button.textContent === name)!.click());
  return { doc, canvas, tool };
}

const pointer = (type: string, [x, y]: [number, number]) => {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 });
  Object.defineProperty(event, 'pointerId', { value: 1 });
  return event;
};

describe('SketchEditor strokes', () => {
  // One act: the moves and the release come before any render, as on a busy page.
  const stroke = (canvas: SVGSVGElement, points: [number, number][]) =>
    act(async () => {
      canvas.dispatchEvent(pointer('pointerdown', points[0]!));
      for (const point of points.slice(1)) canvas.dispatchEvent(pointer('pointermove', point));
      canvas.dispatchEvent(pointer('pointerup', points[points.length - 1]!));
    });

  it.each([
    ['Rechteck', { kind: 'rect', at: [100, 100], size: [400, 300] }],
    ['Pfeil', { kind: 'arrow', from: [100, 100], to: [500, 400] }],
  ])('a quick %s stroke keeps the size it was released at', async (name, expected) => {
    const { doc, canvas, tool } = await editor();
    await tool(name);
    await stroke(canvas, [
      [100, 100],
      [200, 175],
      [300, 250],
      [500, 400],
    ]);
    expect(readSketchShapes(doc, 's1')).toEqual([expect.objectContaining(expected)]);
  });

  it('a quick pen stroke keeps every point it passed', async () => {
    const { doc, canvas } = await editor();
    await stroke(canvas, [
      [100, 100],
      [300, 100],
      [300, 300],
      [100, 300],
    ]);
    const [pen] = readSketchShapes(doc, 's1');
    expect(pen).toMatchObject({ kind: 'pen' });
    expect((pen as { points: [number, number][] }).points).toEqual([
      [100, 100],
      [300, 100],
      [300, 300],
      [100, 300],
    ]);
  });
});
