/**
 * The revision menu of the workspace toolbar: the current round, marking on or off, a new round,
 * clearing every mark after a confirmation and sending the changed pages.
 */
import { Star } from '@phosphor-icons/react';
import { useState } from 'react';
import { MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import type { RevisionRounds } from '../../screenplay/contentSchema';
import { revisionColor, roundLabel } from '../../screenplay/revisions';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, MenuSection } from '../../shell/controls';
import { revisionPageColours } from '../../export/pdf';
import { canStartRound, mediumDate } from './revisionRounds';
import { BarLabel, BarTooltip } from '../../shell/controls/shortBar';

export type RevisionMenuProps = {
  revisions: RevisionRounds | undefined;
  isDisabled: boolean;
  canEdit: boolean;
  onTracking(on: boolean): void;
  onStartRound(): void;
  /** Absent while the text's marks cannot be removed. */
  onClear?: (() => void) | undefined;
  /** Sending the changed pages; it needs no edit right, so it keeps the menu open to readers. */
  mail?: RevisionMailEntry | undefined;
};

export type RevisionMailEntry = { isEnabled: boolean; description: string; onOpen(): void };

const swatch = (round: number) => {
  const [r, g, b] = revisionPageColours[revisionColor(round)];
  return `rgb(${Math.round(r * 255)} ${Math.round(g * 255)} ${Math.round(b * 255)})`;
};

export function RevisionMenu({ revisions, isDisabled, canEdit, onTracking, onStartRound, onClear, mail }: RevisionMenuProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language === 'de' ? 'de' : 'en';
  const locale = language === 'de' ? 'de-DE' : 'en-US';
  const [confirming, setConfirming] = useState(false);
  const rounds = revisions?.rounds ?? [];
  const last = rounds[rounds.length - 1];
  const tracking = revisions?.tracking === true;
  const nextRound = (last?.round ?? 0) + 1;
  const active = tracking && last !== undefined;

  const onAction = (key: React.Key) => {
    if (key === 'track') onTracking(!tracking);
    else if (key === 'next') onStartRound();
    else if (key === 'clear') setConfirming(true);
    else if (key === 'mail') mail?.onOpen();
  };
  const disabledKeys = [...(canEdit ? (canStartRound(revisions) ? [] : ['next']) : ['track', 'next', 'clear']), ...(mail?.isEnabled === true ? [] : ['mail'])];

  return (
    <>
      <MenuTrigger>
        <BarTooltip label={t('revisions.label')}>
        <Button variant="ghost" size="sm" isDisabled={isDisabled && mail?.isEnabled !== true} aria-label={t('revisions.label')}>
          {active ? (
            <span aria-hidden="true" style={{ width: 10, height: 10, borderRadius: 2, background: swatch(last.round), border: '1px solid var(--border-strong)' }} />
          ) : (
            <Star size={14} aria-hidden="true" />
          )}
          <BarLabel>{active ? t('revisions.buttonActive', { name: roundLabel(last.round, language) }) : t('revisions.button')}</BarLabel>
        </Button>
        </BarTooltip>
        <MenuPopover placement="bottom end">
          <Menu onAction={onAction} aria-label={t('revisions.label')} disabledKeys={disabledKeys}>
            <MenuSection title={last !== undefined ? t('revisions.current', { name: roundLabel(last.round, language), date: mediumDate(last.date, locale) }) : t('revisions.none')}>
              <MenuItem
                id="track"
                label={`${tracking ? '✓ ' : ''}${t('revisions.track')}`}
                description={t('revisions.trackDescription', { name: roundLabel(last?.round ?? 1, language) })}
              />
            </MenuSection>
            <MenuSection>
              <MenuItem id="next" label={t('revisions.next', { name: roundLabel(nextRound, language) })} description={t('revisions.nextDescription')} />
              {rounds.length > 0 && onClear !== undefined ? (
                <MenuItem id="clear" label={t('revisions.clear')} description={t('revisions.clearDescription')} />
              ) : null}
            </MenuSection>
            {mail !== undefined ? (
              <MenuSection>
                <MenuItem id="mail" label={t('revisionMail.menu')} description={mail.description} />
              </MenuSection>
            ) : null}
          </Menu>
        </MenuPopover>
      </MenuTrigger>
      {confirming ? (
        <Dialog title={t('revisions.clearTitle')} role="alertdialog" isOpen onOpenChange={(open) => (open ? undefined : setConfirming(false))}>
          <p>{t('revisions.clearBody')}</p>
          <DialogActions>
            <Button variant="secondary" onPress={() => setConfirming(false)}>
              {t('common.cancel')}
            </Button>
            <Button
              variant="danger"
              onPress={() => {
                onClear?.();
                setConfirming(false);
              }}
            >
              {t('revisions.clearConfirm')}
            </Button>
          </DialogActions>
        </Dialog>
      ) : null}
    </>
  );
}
