/** Saving the open work before an update installs, for the notice and the required dialog. */
import { useCallback } from 'react';
import { useFrame } from '../frame';
import { saveBeforeUpdate } from './saveBeforeUpdate';

export function useSaveWork(): () => Promise<void> {
  const { work } = useFrame();
  return useCallback(() => saveBeforeUpdate(work), [work]);
}
