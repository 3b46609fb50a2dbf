/**
 * The state of the PDF option form (the export dialog's and the send-out dialogs') and its checks:
 * which scenes, an actor's copy, a watermark, numbers, colours and the password.
 */
import type { SceneEntry } from '../screenplay/sceneIndex';
import { parseSceneSelection } from './sceneSelection';

export const minPasswordLength = 6;
export const selectionMaxLength = 500;
export const watermarkMaxLength = 80;
export const passwordMaxLength = 100;

export type PdfPasswordState = { protect: boolean; password: string; again: string };
export type PasswordProblem = 'missing' | 'short' | 'mismatch';

export interface PdfExportChoice {
  sceneNumbers: boolean;
  which: 'all' | 'some';
  selection: string;
  role: string;
  watermark: string;
  revisionColors: boolean;
  password: PdfPasswordState;
}

export interface PdfChoiceOptions {
  sceneNumbers: boolean;
  revisionColors: boolean;
  scenes?: string[];
  highlightRole?: string;
  watermark?: string;
  password?: string;
}

export type PdfChoiceCheck = { unknown: string[] } | { password: PasswordProblem } | { copy: PdfChoiceOptions };

export const noRole = 'none';

export function initialPdfChoice(sceneNumbers: boolean, hasRevisions: boolean): PdfExportChoice {
  return {
    sceneNumbers,
    which: 'all',
    selection: '',
    role: noRole,
    watermark: '',
    revisionColors: hasRevisions,
    password: { protect: false, password: '', again: '' },
  };
}

export function passwordProblem(state: PdfPasswordState): PasswordProblem | undefined {
  if (!state.protect) return undefined;
  if (state.password === '') return 'missing';
  if ([...state.password].length < minPasswordLength) return 'short';
  if (state.again !== state.password) return 'mismatch';
  return undefined;
}

export function passwordToUse(state: PdfPasswordState): string | undefined {
  return state.protect && passwordProblem(state) === undefined ? state.password : undefined;
}

export function checkPdfExportChoice(choice: PdfExportChoice, scenes: readonly Pick<SceneEntry, 'id' | 'number'>[]): PdfChoiceCheck {
  let ids: string[] | undefined;
  if (choice.which === 'some') {
    const selection = parseSceneSelection(choice.selection, scenes);
    if (selection.unknown.length > 0 || selection.ids.length === 0) return { unknown: selection.unknown };
    ids = selection.ids;
  }
  const problem = passwordProblem(choice.password);
  if (problem !== undefined) return { password: problem };
  const copy: PdfChoiceOptions = { sceneNumbers: choice.sceneNumbers, revisionColors: choice.revisionColors };
  if (ids !== undefined) copy.scenes = ids;
  if (choice.role !== noRole) copy.highlightRole = choice.role;
  const watermark = choice.watermark.trim();
  if (watermark !== '') copy.watermark = watermark;
  const password = passwordToUse(choice.password);
  if (password !== undefined) copy.password = password;
  return { copy };
}
