/**
 * The print actions of the beat board and the card board: a menu (board or cards) and a button
 * that save the open screenplay's board as a PDF, each with its status line.
 */
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { FilePdf } from '@phosphor-icons/react';
import { useWorkspaceStore } from '../documents/storeHooks';
import { useOpenDocument, useOpenDocumentField } from '../documents/useOpenDocument';
import { formatEighths } from '../screenplay/pageMeasures';
import type { ScreenplayMeta } from '../screenplay/contentSchema';
import type { SceneEntry } from '../screenplay/sceneIndex';
import { Button, Menu, MenuItem, MenuPopover } from '../shell/controls';
import { beatBoardSheets, beatCardSheets, sceneCardSheets, type PrintColumn } from './boardPrint';
import type { SaveStatus } from './saveStatus';
import { useSheetPrinter, type SheetScript } from './sheetPrinter';
import styles from './Material.module.css';

function useSheetScript(): SheetScript | null {
  const session = useOpenDocument();
  const meta = useOpenDocumentField<ScreenplayMeta | null>(session, (state) => state.meta, null);
  const projectTitle = useWorkspaceStore((state) => state.manifest?.title ?? '');
  if (!meta) return null;
  return { scriptTitle: meta.titlePage.title.trim(), projectTitle, formatProfile: meta.formatProfile, language: meta.language };
}

function Status({ status }: { status: SaveStatus }) {
  return (
    <span role="status" aria-live="polite" className={styles.status} data-kind={status?.kind}>
      {status?.text ?? ''}
    </span>
  );
}

export function BeatBoardPrint({ columns, sceneNumber }: { columns: readonly PrintColumn[]; sceneNumber: (sceneId: string) => string | undefined }) {
  const { t } = useTranslation();
  const { status, busy, print } = useSheetPrinter(useSheetScript());
  const labels = {
    untitledColumn: t('beats.untitledColumn'),
    untitledBeat: t('beats.untitled'),
    scene: (number: string) => t('beats.scene', { number }),
    continued: (text: string) => t('beats.continued', { text }),
  };
  return (
    <>
      <Status status={status} />
      <MenuTrigger>
        <Button size="sm" isDisabled={busy || columns.length === 0}>
          <FilePdf size={14} aria-hidden="true" /> {t('beats.savePdf')}
        </Button>
        <MenuPopover placement="bottom end">
          <Menu
            aria-label={t('beats.savePdf')}
            onAction={(key) =>
              key === 'board'
                ? print(t('beats.title'), (heading, page) => beatBoardSheets(columns, heading, page, sceneNumber, labels))
                : print(t('beats.printCardsTitle'), (heading, page) => beatCardSheets(columns, heading, page, sceneNumber, labels))
            }
          >
            <MenuItem id="board" label={t('beats.printBoard')} description={t('beats.printBoardHint')} />
            <MenuItem id="cards" label={t('beats.printCards')} description={t('beats.printCardsHint')} />
          </Menu>
        </MenuPopover>
      </MenuTrigger>
    </>
  );
}

export function CardsPrint({ scenes }: { scenes: readonly SceneEntry[] }) {
  const { t } = useTranslation();
  const { status, busy, print } = useSheetPrinter(useSheetScript());
  const save = () =>
    print(t('cards.title'), (heading, page) =>
      sceneCardSheets(
        scenes.map((scene) => ({
          number: scene.number,
          prefix: scene.heading.prefix ?? '',
          time: scene.heading.time ?? '',
          length: t('cards.length', { page: scene.page, length: formatEighths(scene.eighths) }),
          location: scene.heading.location ?? '',
          synopsis: scene.meta?.synopsis ?? '',
          characters: scene.characters,
          status: scene.meta?.status ? t(`inspector.statuses.${scene.meta.status}`) : '',
          color: scene.meta?.color ?? null,
        })),
        heading,
        page,
        t('navigator.untitled'),
      ),
    );
  return (
    <>
      <Status status={status} />
      <Button size="sm" isDisabled={busy || scenes.length === 0} onPress={save}>
        <FilePdf size={14} aria-hidden="true" /> {t('cards.savePdf')}
      </Button>
    </>
  );
}
