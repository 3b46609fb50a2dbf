/**
 * What the material views need of their project: its structure (opened in the workspace store
 * when another project is held), its title, and the language and page format of its last edited
 * screenplay for printing.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { loadScriptSettings, type ScriptSettings } from '../documents/projectScripts';
import type { ProjectStructure } from '../shell/records';

export type MaterialProject = { structure: ProjectStructure | null; error: string | null; settings: ScriptSettings };

export function useMaterialProject(projectId: string): MaterialProject {
  const { i18n } = useTranslation();
  const { storage } = useServices();
  const { workspace } = useStores();
  const manifest = useWorkspaceStore((state) => state.manifest);
  const error = useWorkspaceStore((state) => state.error);
  const structure = manifest !== null && manifest.id === projectId ? manifest : null;
  const fallback: ScriptSettings = { language: i18n.language === 'en' ? 'en' : 'de', pageFormat: i18n.language === 'en' ? 'screenplay-us-letter' : 'screenplay-a4' };
  const [settings, setSettings] = useState<ScriptSettings | null>(null);

  useEffect(() => {
    void workspace.getState().open(projectId);
  }, [workspace, projectId]);

  useEffect(() => {
    if (structure === null) return;
    let live = true;
    void loadScriptSettings(storage, structure, i18n.language).then((loaded) => {
      if (live) setSettings(loaded);
    });
    return () => {
      live = false;
    };
  }, [storage, structure, i18n.language]);

  return { structure, error: structure === null ? error : null, settings: settings ?? fallback };
}
