// @vitest-environment jsdom
import fc from 'fast-check';
import { afterAll, afterEach, beforeEach, describe, it, vi } from 'vitest';
import {
  commandsOptions,
  openShapes,
  openWriters,
  runParameters,
  seedUpdate,
  settle,
  shapesCommands,
  sync,
  checkShapes,
  checkWriters,
  writersCommands,
  lateWritersCommands,
  type ShapesModel,
  type WritersModel,
} from './testing/editorModel';

// A script of four groups as built (64, 64, 72 elements).
const seed = seedUpdate(200);
const runs = { shapes: 0, writers: 0 };
afterAll(() => {
  if (process.env.QH_EDITOR_MODEL_RUNS !== undefined) console.info(`editor model: ${runs.shapes} shapes runs, ${runs.writers} writers runs`);
});

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the editor under random steps', () => {
  it('keeps a flat and a grouped editor alike, each equal to its shared document, after every step', async () => {
    await fc.assert(
      fc.asyncProperty(fc.commands(shapesCommands(), commandsOptions(14)), async (commands) => {
        const real = openShapes(seed);
        runs.shapes += 1;
        try {
          await settle(real.sides.map((side) => side.editor));
          checkShapes(real, 'the opening');
          await fc.asyncModelRun(() => ({ model: { steps: 0 } satisfies ShapesModel, real }), commands);
        } finally {
          for (const side of real.sides) side.editor.destroy();
        }
      }),
      runParameters(8711, 60, 35_000),
    );
  }, 600_000);

  it.each([
    ['grouped', true, 8712, 14_000],
    ['flat', false, 8713, 8_000],
  ] as const)('keeps two writers’ words, each once, and both copies alike once synced (%s)', async (_shape, grouped, seedNumber, timeLimit) => {
    await fc.assert(
      fc.asyncProperty(fc.commands(writersCommands(), commandsOptions(16)), async (commands) => {
        const real = openWriters(seed, grouped);
        runs.writers += 1;
        const model: WritersModel = { tokens: [] };
        try {
          await fc.asyncModelRun(() => ({ model, real }), commands);
          sync(real);
          await settle(real.sides.map((side) => side.editor));
          checkWriters(model, real, 'the last sync', true);
        } finally {
          for (const side of real.sides) side.editor.destroy();
        }
      }),
      runParameters(seedNumber, 40, timeLimit),
    );
  }, 600_000);

  it.each([
    ['grouped', true, 8714, 12_000],
    ['flat', false, 8715, 8_000],
  ] as const)('keeps two writers’ words once, in the order typed, with updates delivered late and a split, a join or a type change in the other’s line (%s)', async (_shape, grouped, seedNumber, timeLimit) => {
    await fc.assert(
      fc.asyncProperty(fc.commands(lateWritersCommands(), commandsOptions(20)), async (commands) => {
        const real = openWriters(seed, grouped);
        runs.writers += 1;
        const model: WritersModel = { tokens: [], runs: [[], []] };
        try {
          await fc.asyncModelRun(() => ({ model, real }), commands);
          sync(real);
          await settle(real.sides.map((side) => side.editor));
          checkWriters(model, real, 'the last sync', true);
        } finally {
          for (const side of real.sides) side.editor.destroy();
        }
      }),
      runParameters(seedNumber, 40, timeLimit),
    );
  }, 600_000);
});
