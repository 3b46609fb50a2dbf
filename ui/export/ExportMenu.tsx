/**
 * The workspace's export menu with its status line, and the PDF export dialog. The menu renders
 * the open script with an entry of the export registry and saves it through the save dialog.
 */
import { Export } from '@phosphor-icons/react';
import { lazy, Suspense, useEffect, useMemo, useState } from 'react';
import { MenuTrigger } from 'react-aria-components';
import { BarLabel, BarTooltip } from '../shell/controls/shortBar';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { HeaderFooter } from '../screenplay/headerFooter';
import { currentScriptTitle } from '../screenplay/content';
import { scriptTitleNow } from '../project/scriptTitle';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { indexContent } from '../screenplay/sceneIndex';
import { useServices, useStores } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { useToolRequest } from '../shell/useToolRequest';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, MenuSection } from '../shell/controls';
import { checkPdfExportChoice, initialPdfChoice, type PdfChoiceOptions, type PdfExportChoice } from './pdfChoice';
import { PdfOptionsForm } from './PdfOptionsForm';
import { exportFormats, pdfFormat, type ExportFormatEntry, type ImageLoader } from './registry';
import { createExportRunner, type ExportRunner } from './runExport';
import { reportKinds, type ReportKind } from '../production/reports/reportTables';
import { useSendoutAccess } from '../sendouts/hooks';
import styles from './ExportMenu.module.css';

const ReportsDialog = lazy(async () => ({ default: (await import('../production/reports/ReportsDialog')).ReportsDialog }));
const SendoutDialog = lazy(async () => ({ default: (await import('../sendouts/SendoutDialog')).ProjectSendoutDialog }));
const CoverageDialog = lazy(async () => ({ default: (await import('../sendouts/CoverageDialog')).CoverageDialog }));
const RevisionMailDialog = lazy(async () => ({ default: (await import('../sendouts/RevisionMailDialog')).RevisionMailDialog }));
const ApprovalsDialog = lazy(async () => ({ default: (await import('../sendouts/ApprovalsDialog')).ApprovalsDialog }));

/** The send-out entries of the menu, each setting the `ui` store's dialog. */
const sendoutEntries = [
  { id: 'sendouts:send', dialog: 'send', label: 'sendouts.menu.send', description: 'sendouts.menu.sendDescription' },
  { id: 'sendouts:list', dialog: 'list', label: 'sendouts.menu.list', description: 'sendouts.menu.listDescription' },
  { id: 'coverage:request', dialog: 'coverage', label: 'coverage.menu.request', description: 'coverage.menu.requestDescription' },
  { id: 'coverage:forms', dialog: 'coverageForms', label: 'coverage.menu.forms', description: 'coverage.menu.formsDescription' },
] as const;

const reportTitleKey = (kind: ReportKind) => (kind === 'genders' ? 'writingAids.genders.report.title' : `reports.kinds.${kind}`);
const reportDescriptionKey = (kind: ReportKind) => (kind === 'genders' ? 'writingAids.genders.report.description' : `reports.descriptions.${kind}`);

/** What the menu reads of the open screenplay. */
export interface ExportScript {
  content(): ScreenplayContent;
  headerFooter(): HeaderFooter | null;
  /** The script's pictures; without it they come from the open project's stored assets. */
  loadImage?: ImageLoader | undefined;
}

export type ExportMenuProps = {
  script: ExportScript | null;
  /** The user setting for scene numbers, used when the PDF dialog does not choose. */
  sceneNumbers: boolean;
  creator: string;
  onEditHeaderFooter?: () => void;
  /** The open project's id and title, for send-outs. */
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
        failed: (message) => t('workspace.export.failed', { message }),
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
  const { ui } = useStores();
  const sendouts = useStore(ui, (state) => state.sendouts);
  const access = useSendoutAccess();
  // A send that started stays on screen when the right to send goes away meanwhile.
  const [sendPinned, setSendPinned] = useState(false);
  useEffect(() => () => ui.getState().closeSendouts(), [ui]);
  const running = useStore(runner, (state) => state.running);
  const status = useStore(runner, (state) => state.status);
  const [pdfOpen, setPdfOpen] = useState(false);
  const [report, setReport] = useState<{ kind: ReportKind; content: ScreenplayContent } | null>(null);
  const project = useWorkspaceStore((state) => state.manifest);
  const documentId = useWorkspaceStore((state) => state.session?.documentId ?? null);
  const documentTitle = project?.documents.find((entry) => entry.id === documentId)?.title;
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

  const closeSendouts = () => {
    setSendPinned(false);
    ui.getState().closeSendouts();
  };
  const sendKind = sendouts === 'send' ? 'approval' : sendouts === 'coverage' ? 'coverage' : null;
  const hasProject = projectId !== null && projectId !== '';
  const showSend = sendKind !== null && script !== null && hasProject && (access.canSend || sendPinned);
  // Only asked while the revision pages' mail is wanted: the script's content is built from the whole editor.
  const hasRounds = () => (script?.content().meta.revisions?.rounds.length ?? 0) > 0;
  const showRevisionMail = sendouts === 'revisionPages' && script !== null && hasProject && ((access.canSend && hasRounds()) || sendPinned);

  const onAction = (key: React.Key) => {
    const sendout = sendoutEntries.find((candidate) => candidate.id === key);
    if (sendout !== undefined) {
      ui.getState().openSendouts(sendout.dialog);
      return;
    }
    const kind = reportKinds.find((candidate) => `report:${candidate}` === key);
    if (kind !== undefined) {
      if (script !== null) setReport({ kind, content: script.content() });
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
            <MenuSection title={t('reports.menu')}>
              {reportKinds.map((kind) => (
                <MenuItem key={kind} id={`report:${kind}`} label={t(reportTitleKey(kind))} description={t(reportDescriptionKey(kind))} />
              ))}
            </MenuSection>
            <MenuSection title={t('sendouts.menu.section')}>
              {sendoutEntries.map((entry) => (
                <MenuItem
                  key={entry.id}
                  id={entry.id}
                  label={t(entry.label)}
                  description={access.hint ?? t(entry.description)}
                  isDisabled={!access.canSend || !hasProject}
                />
              ))}
            </MenuSection>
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
      {report !== null ? (
        <Suspense fallback={null}>
          <ReportsDialog
            initial={report.kind}
            title={sendTitle(report.content)}
            source={indexContent(report.content)}
            language={report.content.meta.language}
            formatProfile={report.content.meta.formatProfile}
            projectId={project?.id ?? null}
            onClose={() => setReport(null)}
          />
        </Suspense>
      ) : null}
      {showSend && script !== null && projectId !== null ? (
        <Suspense fallback={null}>
          <SendoutDialog
            key={sendKind}
            kind={sendKind}
            documentTitle={sendTitle(script.content())}
            projectId={projectId}
            content={script.content()}
            sceneNumbers={sceneNumbers}
            render={(copy) =>
              pdfFormat.render(script.content(), {
                creator,
                loadImage,
                headerFooter: script.headerFooter(),
                ...copy,
              })
            }
            onBusy={() => setSendPinned(true)}
            onSent={(count) => {
              closeSendouts();
              runner.announce(sendKind === 'coverage' ? t('coverage.request.sent', { count }) : t('sendouts.approval.sent', { count }));
            }}
            onClose={closeSendouts}
          />
        </Suspense>
      ) : null}
      {sendouts === 'coverageForms' && script !== null && projectId !== null && hasProject ? (
        <Suspense fallback={null}>
          <CoverageDialog
            projectId={projectId}
            scriptTitle={sendTitle(script.content())}
            language={script.content().meta.language}
            formatProfile={script.content().meta.formatProfile}
            onClose={closeSendouts}
          />
        </Suspense>
      ) : null}
      {showRevisionMail && script !== null && projectId !== null ? (
        <Suspense fallback={null}>
          <RevisionMailDialog
            projectId={projectId}
            projectTitle={scriptTitle}
            documentTitle={documentTitle}
            content={script.content()}
            headerFooter={script.headerFooter()}
            sceneNumbers={sceneNumbers}
            loadImage={loadImage}
            onBusy={() => setSendPinned(true)}
            onClose={closeSendouts}
          />
        </Suspense>
      ) : null}
      {sendouts === 'list' && hasProject && projectId !== null ? (
        <Suspense fallback={null}>
          <ApprovalsDialog projectId={projectId} onClose={closeSendouts} />
        </Suspense>
      ) : null}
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
