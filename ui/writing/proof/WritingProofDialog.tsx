/**
 * The writing proof dialog of the open script: what this device measured while writing, the
 * script's time stamps (stamping switched here), and its proof pages: creating one (keep a
 * version, stamp it, create the page, save its report), saving a listed page's report, opening a
 * page in the browser and withdrawing one after a confirmation. Texts from the service (titles,
 * names, addresses) are shown as text only.
 */
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useAccount } from '../../account/AccountContext';
import { branding } from '../../i18n/branding';
import { scriptTitleNow } from '../../documents/scriptTitle';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { Button, Dialog, DialogActions, relativeDateTimeLabel, useDateLocale, ConfirmDialog } from '../../shell/controls';
import { toServerError } from '../../shell/errors';
import { useSettingsStore } from '../../shell/frame';
import { startStamping, stopStamping, waitingStamps } from '../stampTracking';
import { useNumberFormat, useWritingSession } from '../ui/hooks';
import { recordDays, recordShares, sharePercents, sumRecordDays } from '../writingRecord';
import { canSendStamps } from './proofFeed';
import type { Proof, ProofStamp, ProofSummary } from './records';
import { saveWritingProofReport, utcText } from './report';
import { createStampUploader } from './stampUploader';
import styles from '../writing.module.css';

type Listed<T> = { items: T[] | null; error: string | null };
type Step = 'version' | 'stamp' | 'create';

export function WritingProofDialog() {
  const { workspace } = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const open = useWorkspaceStore((state) => state.proofDialog);
  if (!open || session === null || projectId === null || session.documentId === undefined) return null;
  return <ProofDialogBody key={session.documentId} projectId={projectId} documentId={session.documentId} onClose={() => workspace.getState().setProofDialog(false)} />;
}

function ProofDialogBody({ projectId, documentId, onClose }: { projectId: string; documentId: string; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const locale = useDateLocale();
  const format = useNumberFormat();
  const { server, storage, platform } = useServices();
  const { settings: settingsStore } = useStores();
  const session = useWritingSession();
  const scriptKey = `${projectId}/${documentId}`;
  const tracking = useSettingsStore((state) => state.settings['proof.tracking']);
  const record = useSettingsStore((state) => state.settings['proof.record']);
  const stamping = useSettingsStore((state) => state.settings['proof.stamps'][scriptKey]);
  const user = useAccount((state) => state.user);
  const signedIn = useAccount((state) => canSendStamps(server, state));
  const manifest = useWorkspaceStore((state) => state.manifest);
  const meta = (session?.getDocument?.() as ScreenplayContent | undefined)?.meta;
  const scriptTitle = scriptTitleNow(manifest, documentId, meta?.titlePage.title ?? '');

  const [creations, setCreations] = useState(0);
  const [showTitle, setShowTitle] = useState(false);
  const [showName, setShowName] = useState(false);
  const [step, setStep] = useState<Step | null>(null);
  const [busy, setBusy] = useState(false);
  const [created, setCreated] = useState(false);
  const [savedFile, setSavedFile] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [withdrawing, setWithdrawing] = useState<ProofSummary | null>(null);
  const [clearing, setClearing] = useState(false);
  const [stamps, setStamps] = useState<Listed<ProofStamp>>({ items: null, error: null });
  const [proofs, setProofs] = useState<Listed<ProofSummary>>({ items: null, error: null });
  const [proofsLoaded, setProofsLoaded] = useState(0);

  const errorText = useCallback(
    (failure: unknown) => {
      const { code, message } = toServerError(failure);
      return code === 'internal' ? t('writingProof.errors.internal', { message }) : t(`writingProof.errors.${code}`);
    },
    [t],
  );
  const timeText = (instant: number) => relativeDateTimeLabel(instant, locale, { today: t('common.today'), yesterday: t('common.yesterday') });

  // The service's stamps: while stamped and signed in, again after each page and change of the bookkeeping.
  useEffect(() => {
    if (stamping === undefined || !signedIn) return;
    let live = true;
    server.proof.stamps(projectId, documentId).then(
      (items) => live && setStamps({ items, error: null }),
      (failure: unknown) => live && setStamps((held) => ({ ...held, error: errorText(failure) })),
    );
    return () => {
      live = false;
    };
  }, [stamping, signedIn, server, projectId, documentId, creations, errorText]);

  useEffect(() => {
    if (!signedIn) return;
    let live = true;
    server.proof.list(projectId, documentId).then(
      (items) => live && setProofs({ items, error: null }),
      (failure: unknown) => live && setProofs((held) => ({ ...held, error: errorText(failure) })),
    );
    return () => {
      live = false;
    };
  }, [signedIn, server, projectId, documentId, proofsLoaded, errorText]);

  const saveReport = async (proof: Proof) => {
    const outcome = await saveWritingProofReport({
      proof,
      record: settingsStore.getState().settings['proof.record'],
      scriptKey,
      t,
      locale: i18n.language === 'en' ? 'en' : 'de',
      language: meta?.language ?? 'de',
      formatProfile: meta?.formatProfile ?? 'screenplay-a4',
      platform,
    });
    if (outcome.saved) setSavedFile(outcome.fileName);
  };

  const create = async () => {
    setBusy(true);
    setError(null);
    setCreated(false);
    setSavedFile(null);
    try {
      setStep('version');
      try {
        await session!.createSnapshot!(t('writingProof.proofs.versionLabel'));
      } catch (failure) {
        setError(t('writingProof.errors.storage', { message: failure instanceof Error ? failure.message : String(failure) }));
        return;
      }
      setStep('stamp');
      const uploader = createStampUploader(scriptKey, {
        storage,
        proof: server.proof,
        settings: settingsStore,
        canSend: () => signedIn,
      });
      await uploader.check(projectId, documentId);
      if (waitingStamps(settingsStore.getState().settings['proof.stamps'], scriptKey).length > 0) {
        setError(t('writingProof.proofs.stampWaits'));
        return;
      }
      setStep('create');
      const proof = await server.proof.create({ projectId, documentId, title: showTitle && scriptTitle !== '' ? scriptTitle : null, showName });
      setProofsLoaded((count) => count + 1);
      setCreations((count) => count + 1);
      setCreated(true);
      setStep(null);
      await saveReport(proof);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setStep(null);
      setBusy(false);
    }
  };

  const report = async (id: string) => {
    setBusy(true);
    setError(null);
    setSavedFile(null);
    try {
      await saveReport(await server.proof.load(id));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const withdraw = async (proof: ProofSummary) => {
    setWithdrawing(null);
    setBusy(true);
    setError(null);
    try {
      await server.proof.withdraw(proof.id);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setProofsLoaded((count) => count + 1);
      setBusy(false);
    }
  };

  const days = recordDays(record, scriptKey);
  const sum = sumRecordDays(days);
  const shares = recordShares(sum);
  const percents = shares === null ? null : sharePercents(shares);
  const characters = (count: number) => t('writingProof.record.characters', { count, formatted: format(count) });
  const waiting = waitingStamps(settingsStore.getState().settings['proof.stamps'], scriptKey).length;
  const latest = stamps.items?.at(-1);
  const canCreate = stamping !== undefined && signedIn && !busy && session?.createSnapshot !== undefined;

  return (
    <Dialog title={t('writingProof.title')} size="large" isOpen isDismissable={!busy} onOpenChange={(isOpen) => (isOpen || busy ? undefined : onClose())}>
      <p className={styles.muted}>{t('writingProof.hint')}</p>
      <section aria-label={t('writingProof.record.heading')}>
        <h3 className={styles.sectionTitle}>{t('writingProof.record.heading')}</h3>
        {days.length === 0 ? (
          <p className={styles.muted}>{t('writingProof.record.none')}</p>
        ) : (
          <>
            <p>{t('writingProof.record.period', { period: days.length === 1 ? days[0]!.day : `${days[0]!.day} – ${days.at(-1)!.day}` })}</p>
            <dl className={styles.facts}>
              <dt>{t('writingProof.record.typed')}</dt>
              <dd>
                {characters(sum[0])}
                {percents !== null ? ` · ${t('writingProof.record.share', { percent: percents.typed })}` : ''}
              </dd>
              <dt>{t('writingProof.record.pasted')}</dt>
              <dd>
                {characters(sum[1])}
                {percents !== null ? ` · ${t('writingProof.record.share', { percent: percents.pasted })}` : ''}
                {sum[2] > 0 ? ` · ${t('writingProof.record.pastes', { count: sum[2], largest: format(sum[3]) })}` : ''}
              </dd>
              <dt>{t('writingProof.record.imported')}</dt>
              <dd>
                {characters(sum[4])}
                {percents !== null ? ` · ${t('writingProof.record.share', { percent: percents.imported })}` : ''}
              </dd>
              <dt>{t('writingProof.record.deleted')}</dt>
              <dd>{characters(sum[5])}</dd>
            </dl>
          </>
        )}
        <label className={styles.check}>
          <input type="checkbox" checked={tracking} onChange={(event) => settingsStore.getState().set('proof.tracking', event.target.checked)} />
          <span>
            {t('writingProof.record.tracking')}
            <span className={styles.block + ' ' + styles.muted}>{t('writingProof.record.trackingHint')}</span>
          </span>
        </label>
        <Button variant="secondary" size="sm" isDisabled={days.length === 0} onPress={() => setClearing(true)}>
          {t('writingProof.record.clear')}
        </Button>
      </section>
      <section aria-label={t('writingProof.stamps.heading')}>
        <h3 className={styles.sectionTitle}>{t('writingProof.stamps.heading')}</h3>
        <label className={styles.check}>
          <input
            type="checkbox"
            checked={stamping !== undefined}
            onChange={(event) => {
              const { settings, set } = settingsStore.getState();
              const current = settings['proof.stamps'];
              const next = event.target.checked ? startStamping(current, scriptKey, Date.now()) : stopStamping(current, scriptKey);
              if (next !== current) set('proof.stamps', next);
            }}
          />
          <span>
            {t('writingProof.stamps.switch')}
            <span className={styles.block + ' ' + styles.muted}>{t('writingProof.stamps.switchHint', { productName: branding.productName })}</span>
          </span>
        </label>
        {stamping !== undefined ? (
          <>
            <p>{t('writingProof.stamps.since', { date: timeText(stamping.since) })}</p>
            {stamps.error !== null ? <p role="alert" className={styles.error}>{stamps.error}</p> : null}
            {signedIn && stamps.items === null && stamps.error === null ? <p className={styles.muted}>{t('writingProof.stamps.loading')}</p> : null}
            {stamps.items !== null ? (
              <p>
                {latest !== undefined
                  ? t('writingProof.stamps.count', { count: stamps.items.length, time: utcText(latest.receivedAt) })
                  : t('writingProof.stamps.none')}
              </p>
            ) : null}
            {waiting > 0 ? <p>{t('writingProof.stamps.waiting', { count: waiting })}</p> : null}
            <p className={styles.muted}>{t('writingProof.stamps.offline')}</p>
          </>
        ) : null}
      </section>
      <section aria-label={t('writingProof.proofs.heading')}>
        <h3 className={styles.sectionTitle}>{t('writingProof.proofs.heading')}</h3>
        <p className={styles.muted}>{t('writingProof.proofs.intro', { productName: branding.productName })}</p>
        {scriptTitle !== '' ? (
          <label className={styles.check}>
            <input type="checkbox" checked={showTitle} onChange={(event) => setShowTitle(event.target.checked)} />
            <span>{t('writingProof.proofs.showTitle', { title: scriptTitle })}</span>
          </label>
        ) : null}
        {user !== null && user.name.trim() !== '' ? (
          <label className={styles.check}>
            <input type="checkbox" checked={showName} onChange={(event) => setShowName(event.target.checked)} />
            <span>{t('writingProof.proofs.showName', { name: user.name })}</span>
          </label>
        ) : null}
        <Button variant="primary" size="sm" isDisabled={!canCreate} onPress={() => void create()}>
          {t('writingProof.proofs.create')}
        </Button>
        <p className={styles.muted}>
          {stamping === undefined
            ? t('writingProof.proofs.needsStamps')
            : !signedIn
              ? t('writingProof.proofs.needsAccount')
              : t('writingProof.proofs.createHint', { productName: branding.productName })}
        </p>
        {step !== null ? <p role="status">{t(`writingProof.proofs.steps.${step}`)}</p> : null}
        {created ? <p role="status">{t('writingProof.proofs.created')}</p> : null}
        {savedFile !== null ? <p role="status">{t('writingProof.proofs.saved', { fileName: savedFile })}</p> : null}
        {error !== null ? <p role="alert" className={styles.error}>{error}</p> : null}
        {signedIn ? (
          <>
            <h4 className={styles.sectionTitle}>{t('writingProof.proofs.list')}</h4>
            {proofs.error !== null ? <p role="alert" className={styles.error}>{proofs.error}</p> : null}
            {proofs.items === null && proofs.error === null ? <p className={styles.muted}>{t('writingProof.proofs.loading')}</p> : null}
            {proofs.items !== null && proofs.items.length === 0 ? <p className={styles.muted}>{t('writingProof.proofs.empty')}</p> : null}
            {proofs.items !== null && proofs.items.length > 0 ? (
              <ul className={styles.proofList}>
                {proofs.items.map((proof) => {
                  const createdAt = Date.parse(proof.createdAt);
                  const shown = [proof.title !== null ? t('writingProof.proofs.showsTitle') : '', proof.author !== null ? t('writingProof.proofs.showsName') : ''].filter(
                    (part) => part !== '',
                  );
                  return (
                    <li key={proof.id}>
                      <p>
                        {t('writingProof.proofs.entry', { time: Number.isNaN(createdAt) ? proof.createdAt : timeText(createdAt) })}
                        {' · '}
                        {t('writingProof.proofs.stampCount', { count: proof.stampCount })}
                        {shown.length > 0 ? ` · ${t('writingProof.proofs.shows', { list: shown.join(', ') })}` : ''}
                      </p>
                      <p className={styles.muted}>{proof.url}</p>
                      <div className={styles.fieldRow}>
                        <Button
                          variant="secondary"
                          size="sm"
                          onPress={() => void platform.openLink(proof.url).catch((failure: unknown) => console.warn('The page could not be opened.', failure))}
                        >
                          {t('writingProof.proofs.open')}
                        </Button>
                        <Button variant="secondary" size="sm" isDisabled={busy} onPress={() => void report(proof.id)}>
                          {t('writingProof.proofs.pdf')}
                        </Button>
                        <Button variant="danger" size="sm" isDisabled={busy} onPress={() => setWithdrawing(proof)}>
                          {t('writingProof.proofs.withdraw')}
                        </Button>
                      </div>
                    </li>
                  );
                })}
              </ul>
            ) : null}
          </>
        ) : null}
      </section>
      <DialogActions className={styles.footActions}>
        <Button variant="primary" isDisabled={busy} onPress={onClose}>
          {t('writingProof.done')}
        </Button>
      </DialogActions>
      {clearing ? (
        <ConfirmDialog
          title={t('writingProof.record.clearTitle')}
          text={t('writingProof.record.clearText')}
          confirm={t('writingProof.record.clearConfirm')}
          onCancel={() => setClearing(false)}
          onConfirm={() => {
            const { settings, set } = settingsStore.getState();
            const { [scriptKey]: _dropped, ...rest } = settings['proof.record'];
            set('proof.record', rest);
            setClearing(false);
          }}
        />
      ) : null}
      {withdrawing !== null ? (
        <ConfirmDialog
          title={t('writingProof.proofs.withdrawTitle')}
          text={t('writingProof.proofs.withdrawText', { url: withdrawing.url })}
          confirm={t('writingProof.proofs.withdrawConfirm')}
          onCancel={() => setWithdrawing(null)}
          onConfirm={() => void withdraw(withdrawing)}
        />
      ) : null}
    </Dialog>
  );
}
