/**
 * The workspace's export menu with its status line, and the PDF export dialog. The menu renders
 * the open script with an entry of the export registry and saves it through the save dialog; the
 * sections of its table (`menuSections.ts`) follow the formats.
 */
import { Export } from '@phosphor-icons/react';
import { Fragment, useMemo, useState } from 'react';
import { MenuTrigger } from 'react-aria-components';
import { BarLabel, BarTooltip } from '../shell/controls/shortBar';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { readHeaderFooter } from '../documents/headerFooterDoc';
import type { OpenDocument } from '../documents/openDocument';
import type { ProjectStructure } from '../shell/records';
import { useSettingsStore } from '../shell/frame';
import { branding } from '../i18n/branding';
import { currentScriptTitle } from '../screenplay/content';
import { scriptTitleNow } from '../documents/scriptTitle';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { indexContent } from '../screenplay/sceneIndex';
import { useServices } from '../shell/services';
import { backEndText } from '../shell/backEndText';
import { useWorkspaceStore } from '../documents/storeHooks';
import { useToolRequest } from '../shell/useToolRequest';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, MenuSection } from '../shell/controls';
import { checkPdfExportChoice, initialPdfChoice, type PdfChoiceOptions, type PdfExportChoice } from './pdfChoice';
import { PdfOptionsForm } from './PdfOptionsForm';
import { exportFormats, pdfFormat, type ExportFormatEntry, type ImageLoader } from './registry';
import { createExportRunner, type ExportRunner } from './runExport';
import { exportSections, exportSectionSlots, type ExportScript, type ExportSectionContext } from './menuSections';
import styles from './ExportMenu.module.css';

export type { ExportScript } from './menuSections';

export type ExportMenuProps = {
  script: ExportScript | null;
  /** The user setting for scene numbers, used when the PDF dialog does not choose. */
  sceneNumbers: boolean;
  creator: string;
  onEditHeaderFooter?: () => void;
  /** The open project's id and title, for the sections and the pictures. */
  projectId?: string | null;
  scriptTitle?: string;
  /** A runner of one's own (tests); the menu makes one with the host's save dialog otherwise. */
  runner?: ExportRunner;
};

export function useExportRunner(): ExportRunner {
  const { platform } = useServices();
  const { t } = useTranslation();
  const [runner] = useState(() =>
    createExportRunner(
      (request) => platform.saveFile(request),
      () => ({
        working: t('workspace.export.working'),
        done: (file) => t('workspace.export.done', { file }),
        failed: (message) => t('workspace.export.failed', { message: backEndText(t, message) }),
        dialogTitle: t('workspace.export.dialogTitle'),
        fallbackName: t('workspace.export.fallbackName'),
        formatLabel: (format) => t(`workspace.export.formats.${format}`),
      }),
    ),
  );
  return runner;
}

export function ExportMenu(props: ExportMenuProps) {
  const own = useExportRunner();
  return <ExportMenuView {...props} runner={props.runner ?? own} />;
}

/** The menu in the workspace's top bar, over the open session's script. */
export function WorkspaceExportMenu({ session, structure, onEditHeaderFooter }: { session: OpenDocument | null; structure: ProjectStructure; onEditHeaderFooter: () => void }) {
  const sceneNumbers = useSettingsStore((state) => state.settings['editor.showSceneNumbers']);
  const script: ExportScript | null =
    session?.getDocument === undefined
      ? null
      : { content: () => session.getDocument!() as ScreenplayContent, headerFooter: () => (session.doc ? readHeaderFooter(session.doc) : null) };
  return (
    <ExportMenu
      script={script}
      sceneNumbers={sceneNumbers}
      creator={branding.productName}
      onEditHeaderFooter={onEditHeaderFooter}
      projectId={structure.id}
      scriptTitle={structure.title}
    />
  );
}

/**
 * The sections of the table, each drawn by its hook. The table is filled before the menu first
 * draws and does not change after: every drawing calls the same hooks in the same order.
 */
function useSections(context: ExportSectionContext) {
  return exportSectionSlots.flatMap((slot) => {
    const section = exportSections[slot];
    return section === undefined ? [] : [{ slot, ...section(context) }];
  });
}

function ExportMenuView({
  script,
  sceneNumbers,
  creator,
  onEditHeaderFooter,
  projectId = null,
  scriptTitle = '',
  runner,
}: ExportMenuProps & { runner: ExportRunner }) {
  const { t } = useTranslation();
  const running = useStore(runner, (state) => state.running);
  const status = useStore(runner, (state) => state.status);
  const [pdfOpen, setPdfOpen] = useState(false);
  const project = useWorkspaceStore((state) => state.manifest);
  const documentId = useWorkspaceStore((state) => state.session?.documentId ?? null);
  // What the send-outs, the reports and the exported files name the script by: its title in the project as it is now.
  const sendTitle = (content: ScreenplayContent) =>
    project ? scriptTitleNow(project, documentId, content.meta.titlePage.title) : currentScriptTitle(content.meta.titlePage.title, undefined, scriptTitle);
  const { storage } = useServices();
  const loadImage = useMemo<ImageLoader | undefined>(
    () => script?.loadImage ?? (projectId === null || projectId === '' ? undefined : (asset) => storage.loadAsset(projectId, asset)),
    [script, projectId, storage],
  );

  const start = (entry: ExportFormatEntry, choice?: PdfChoiceOptions) => {
    if (script === null) return;
    const content = script.content();
    void runner.run(entry, content, {
      sceneNumbers: choice?.sceneNumbers ?? sceneNumbers,
      creator,
      loadImage,
      headerFooter: script.headerFooter(),
      ...(choice ?? {}),
    }, sendTitle(content));
  };

  const sections = useSections({ script, projectId, scriptTitle, sceneNumbers, creator, loadImage, titleOf: sendTitle, announce: (text) => runner.announce(text) });

  const onAction = (key: React.Key) => {
    const chosen = sections.flatMap((section) => section.entries).find((candidate) => candidate.id === key);
    if (chosen !== undefined) {
      chosen.choose();
      return;
    }
    const entry = exportFormats.find((candidate) => candidate.format === key);
    if (entry === undefined) return;
    if (entry === pdfFormat) setPdfOpen(true);
    else start(entry);
  };

  // An export asked for elsewhere (the command palette) runs as if chosen here.
  useToolRequest('export', (request) => onAction(request.format), script !== null && !running);

  return (
    <div className={styles.bar}>
      <MenuTrigger>
        <BarTooltip label={t('workspace.export.button')}>
          <Button variant="ghost" isDisabled={script === null || running}>
            <Export size={16} aria-hidden="true" />
            <BarLabel>{t('workspace.export.button')}</BarLabel>
          </Button>
        </BarTooltip>
        <MenuPopover placement="bottom end">
          <Menu onAction={onAction} aria-label={t('workspace.export.button')}>
            <MenuSection title={t('workspace.export.formatsSection')}>
              {exportFormats.map((entry) => (
                <MenuItem
                  key={entry.format}
                  id={entry.format}
                  label={t(`workspace.export.formats.${entry.format}`)}
                  description={t(`workspace.export.descriptions.${entry.format}`)}
                />
              ))}
            </MenuSection>
            {sections.map((section) => (
              <MenuSection key={section.slot} title={section.title}>
                {section.entries.map((entry) => (
                  <MenuItem key={entry.id} id={entry.id} label={entry.label} description={entry.description} isDisabled={entry.disabled} />
                ))}
              </MenuSection>
            ))}
          </Menu>
        </MenuPopover>
      </MenuTrigger>
      <div className={styles.status} role="status" aria-live="polite" data-kind={status?.kind}>
        {status?.text ?? ''}
      </div>
      {pdfOpen && script !== null ? (
        <PdfExportDialog
          script={script}
          sceneNumbers={sceneNumbers}
          onEditHeaderFooter={onEditHeaderFooter}
          onClose={() => setPdfOpen(false)}
          onSave={(choice) => {
            setPdfOpen(false);
            start(pdfFormat, choice);
          }}
        />
      ) : null}
      {sections.map((section) => (
        <Fragment key={section.slot}>{section.dialogs}</Fragment>
      ))}
    </div>
  );
}

export function PdfExportDialog({
  script,
  sceneNumbers,
  onEditHeaderFooter,
  onClose,
  onSave,
}: {
  script: ExportScript;
  sceneNumbers: boolean;
  onEditHeaderFooter?: (() => void) | undefined;
  onClose: () => void;
  onSave: (choice: PdfChoiceOptions) => void;
}) {
  const { t } = useTranslation();
  const content = useMemo(() => script.content(), [script]);
  const index = useMemo(() => indexContent(content), [content]);
  const hasRevisions = (content.meta.revisions?.rounds.length ?? 0) > 0;
  const [choice, setChoice] = useState<PdfExportChoice>(() => initialPdfChoice(sceneNumbers, hasRevisions));
  const [submitted, setSubmitted] = useState(false);
  const check = checkPdfExportChoice(choice, index.scenes);
  const ownHeaderFooter = script.headerFooter() !== null;

  return (
    <Dialog title={t('pdfExport.title')} size="large" isOpen onOpenChange={(open) => (open ? undefined : onClose())}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          setSubmitted(true);
          if ('copy' in check) onSave(check.copy);
        }}
      >
        <PdfOptionsForm
          choice={choice}
          onChange={setChoice}
          roles={index.characters.map((character) => character.name)}
          hasRevisions={hasRevisions}
          submitted={submitted}
          check={check}
        >
          <div className={styles.summary}>
            <span>{ownHeaderFooter ? t('pdfExport.headerFooterOwn') : t('pdfExport.headerFooterStandard')}</span>
            {onEditHeaderFooter ? (
              <Button variant="secondary" size="sm" onPress={onEditHeaderFooter}>
                {t('pdfExport.headerFooterEdit')}
              </Button>
            ) : null}
          </div>
        </PdfOptionsForm>
        <DialogActions>
          <Button variant="secondary" onPress={onClose}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" type="submit">
            {t('pdfExport.save')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
