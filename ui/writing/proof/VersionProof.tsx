/**
 * The versions dialog's proof line for the version on display: whether the service holds a time
 * stamp of its fingerprint, whether one waits to be sent, or neither; and its check file, the
 * version's content text saved byte for byte (the bytes whose SHA-256 is the fingerprint).
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../../shell/services';
import { useAccount } from '../../account/AccountContext';
import { exportNameStem } from '../../export/csv';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { scriptTitleNow } from '../../documents/scriptTitle';
import { Button } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import type { VersionProofProps } from '../../editor/scriptSlots';
import { localDay } from '../../shell/localDays';
import type { ProofStamp } from './records';
import { utcText } from './report';
import styles from '../writing.module.css';

export type { VersionProofProps };

const pad = (value: number) => String(value).padStart(2, '0');

/** "Prüfdatei <title> YYYY-MM-DD HHMM.json" in local time, made safe as a file name. */
export function checkFileName(template: (values: { title: string; date: string }) => string, title: string, createdAt: number): string {
  const date = new Date(createdAt);
  const stamp = `${localDay(createdAt)} ${pad(date.getHours())}${pad(date.getMinutes())}`;
  return `${exportNameStem(template({ title, date: stamp }), 'check')}.json`;
}

export function VersionProof({ projectId, documentId, title, info, version, busy }: VersionProofProps) {
  const { t } = useTranslation();
  const manifest = useWorkspaceStore((state) => (state.manifest?.id === projectId ? state.manifest : null));
  const { server, platform } = useServices();
  const entry = useSettingsStore((state) => state.settings['proof.stamps'][`${projectId}/${documentId}`]);
  const signedIn = useAccount((state) => server.available && state.user !== null && !state.expired);
  const [stamps, setStamps] = useState<ProofStamp[]>([]);
  const [saved, setSaved] = useState<string | null>(null);

  // Reloaded whenever the script's bookkeeping changes, for instance when a waiting stamp went out.
  useEffect(() => {
    if (entry === undefined || !signedIn) return;
    let live = true;
    server.proof.stamps(projectId, documentId).then(
      (list) => live && setStamps(list),
      (failure: unknown) => console.warn('The time stamps could not be loaded.', failure),
    );
    return () => {
      live = false;
    };
  }, [entry, signedIn, server, projectId, documentId]);

  const stamped = stamps.find((stamp) => stamp.hash === version.hash);
  const waiting = entry?.waiting.some((stamp) => stamp.version === info.id) ?? false;
  const line =
    stamped !== undefined
      ? t('writingProof.versions.stamped', { time: utcText(stamped.receivedAt) })
      : waiting
        ? t('writingProof.versions.waiting')
        : t('writingProof.versions.unstamped');

  const saveCheckFile = async () => {
    try {
      const outcome = await platform.saveFile({
        title: t('writingProof.versions.checkFileTitle'),
        suggestedName: checkFileName((values) => t('writingProof.versions.checkFileName', values), scriptTitleNow(manifest, documentId, title), info.createdAt),
        type: { name: t('writingProof.versions.checkFileType'), extensions: ['json'] },
        data: new TextEncoder().encode(version.contentJson),
      });
      if (outcome.saved) setSaved(outcome.fileName);
    } catch (failure) {
      console.warn('The check file could not be saved.', failure);
    }
  };

  return (
    <div className={styles.versionProof}>
      {entry !== undefined || stamps.length > 0 ? <p>{line}</p> : null}
      <Button variant="secondary" size="sm" isDisabled={busy} onPress={() => void saveCheckFile()}>
        {t('writingProof.versions.checkFile')}
      </Button>
      <p className={styles.muted}>{saved !== null ? t('writingProof.versions.checkFileSaved', { fileName: saved }) : t('writingProof.versions.checkFileHint')}</p>
    </div>
  );
}
