/**
 * The budget tab: accounts with their lines, each value editable in place, quantities taken from
 * the schedule on request, fringes charged on lines or whole accounts, actual costs beside the
 * plan, and the whole budget as a table or a landscape document. Arithmetic is the budget
 * arithmetic's; every write goes through the budget data's writers.
 */
import { useMemo, useState, type CSSProperties } from 'react';
import type * as Y from 'yjs';
import { useTranslation } from 'react-i18next';
import { Checkbox, MenuTrigger, Switch, type Key } from 'react-aria-components';
import { Check, DotsThree, Link, Trash } from '@phosphor-icons/react';
import { useServices } from '../../shell/services';
import { exportPrintDocument, exportTable, type PrintExportOptions } from '../../export/printed';
import { reportSubtitle, useSaveStatus } from '../../material/saveStatus';
import type { FolderTabViewProps } from '../../documents/folderTabTypes';
import { breakdownCategories, type BreakdownCategory, type FormatProfile, type ScriptLanguage } from '../../screenplay/contentSchema';
import { newElementId } from '../../screenplay/ids';
import { Button, Dialog, DialogActions, IconButton, Menu, MenuItem, MenuPopover, MenuSection, Select, useDateLocale } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { useBoard, type BoardLabels, type BoardScript } from '../schedule/board';
import type { CatalogElement, CatalogLookup } from '../breakdown/catalog';
import { useCatalog } from '../breakdown/useCatalog';
import { useInputValue } from '../labels';
import { useProjectSchedule } from '../schedule/ScheduleView';
import {
  addBudgetAccount,
  addBudgetLine,
  addBudgetLinesFromElements,
  addFringe,
  budgetLimits,
  budgetUnits,
  emptyFringeSet,
  removeBudgetAccount,
  removeBudgetLine,
  removeFringe,
  setBudgetSettings,
  setFringeLink,
  updateBudgetAccount,
  updateBudgetLine,
  updateFringe,
  type BudgetAccount,
  type BudgetData,
  type BudgetLine,
  type BudgetUnit,
  type Fringe,
  type FringeSet,
} from './budgetData';
import { budgetPrintDocument, budgetTable, fringeName, lineNumber, type BudgetSheet } from './budgetExport';
import { budgetQuantity, budgetTotals, fringeTotals, lineAmount, lineFringes, lineVariance, linesOfAccount, scheduleContext, sortedAccounts, type BudgetContext } from './budgetMath';
import { applyBudgetTemplate, budgetTemplateKinds } from './budgetTemplates';
import { currencies, formatDecimal, formatMoney, signedMoney, type Cents, type Currency } from './money';
import { useTypedNumbers } from '../typedNumbers';
import { useBudget } from './useBudget';
import styles from './budget.module.css';

export type BudgetViewProps = {
  projectId: string;
  scripts: readonly BoardScript[];
  projectTitle: string;
  language: ScriptLanguage;
  formatProfile: FormatProfile;
};

/** How values show and read: money and decimals on screen, and the fields' texts and readings in the interface's language. */
type Formats = {
  money: (cents: Cents) => string;
  decimal: (value: number) => string;
  /** A field's text of a stored value, written as the screen writes it; reading it back gives the same value. */
  moneyField: (cents: number) => string;
  decimalField: (value: number) => string;
  readMoney: (text: string) => number | null;
  readDecimal: (text: string) => number | null;
};

const labelsOf = (t: (key: string, values?: Record<string, unknown>) => string): BoardLabels => ({ t: (key, values) => t(key, values), locale: '' });

/** A typed number of 0 or more, or null: callers drop anything else and the field shows the stored value again. */
const nonNegative = (value: number | null): number | null => (value !== null && value >= 0 ? value : null);

export function BudgetView({ projectId, scripts, projectTitle, language, formatProfile }: BudgetViewProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const typed = useTypedNumbers();
  const { data, fringes, doc } = useBudget(projectId);
  const { board, itemsOf } = useBoard(projectId, scripts, locale);
  const { lookup } = useCatalog(projectId);
  const { status, busy, run } = useSaveStatus('reports');
  const [tracking, setTracking] = useState<boolean | null>(null);
  const [fringesOpen, setFringesOpen] = useState(false);
  const [removing, setRemoving] = useState<BudgetAccount | null>(null);
  const [filling, setFilling] = useState<BudgetAccount | null>(null);

  const context: BudgetContext = useMemo(() => scheduleContext(board, itemsOf), [board, itemsOf]);
  const fringeSet: FringeSet = fringes ?? emptyFringeSet;
  const totals = useMemo(() => (data === null ? null : budgetTotals(data, context, fringeSet)), [data, context, fringeSet]);
  const roles = useMemo(() => board?.cast.map((entry) => entry.name) ?? [], [board]);

  const formats: Formats = useMemo(() => {
    const currency = data?.currency ?? 'EUR';
    return {
      money: (cents) => formatMoney(cents, currency, locale),
      decimal: (value) => formatDecimal(value, locale),
      moneyField: typed.moneyText,
      decimalField: typed.decimalText,
      readMoney: (text) => nonNegative(typed.readMoney(text)),
      readDecimal: (text) => nonNegative(typed.readDecimal(text)),
    };
  }, [data?.currency, locale, typed]);

  if (data === null || totals === null || doc === null) return <p className={styles.notice}>{t('catalog.loading')}</p>;

  const showActuals = tracking ?? totals.hasActuals;
  const hasFringes = fringeSet.fringes.length > 0;
  const accounts = sortedAccounts(data);
  const labels: BoardLabels = { ...labelsOf(t), locale };
  const sheet: BudgetSheet = { data, context, fringeSet, totals };
  const subtitle = () => reportSubtitle(t, projectTitle, locale, new Date(), 'reports');
  const exportOptions = (extension: 'csv' | 'pdf'): PrintExportOptions => ({
    formatProfile,
    name: `${projectTitle} – ${t('budget.title')}`,
    language: language === 'de' ? 'de' : 'en',
    pageLabel: (page, pages) => t('reports.page', { page, pages }),
    platform,
    dialogTitle: t('budget.title'),
    typeName: t(`reports.fileTypes.${extension}`),
  });
  const exportBudget = (key: Key) => {
    if (key === 'csv') void run(() => exportTable(budgetTable(sheet, labels, subtitle()), 'csv', exportOptions('csv')));
    else void run(() => exportPrintDocument(budgetPrintDocument(sheet, labels, subtitle()), 'landscape', exportOptions('pdf')));
  };

  const nextNumber = () => {
    const last = accounts.at(-1);
    if (last === undefined) return '1000';
    return /^\d+$/u.test(last.number) ? String(BigInt(last.number) + 1000n) : '';
  };
  const addAccount = () => addBudgetAccount(doc, newElementId(), nextNumber(), t('budget.newAccount'));

  const facts = [
    t('budget.accounts', { count: data.accounts.length }),
    t('budget.lines', { count: data.lines.length }),
    t('budget.scheduleDays', { count: context.shootingDays }),
    ...(hasFringes ? [t('fringes.facts', { amount: formats.money(totals.fringes.amount) })] : []),
    ...(totals.hasActuals ? [t('budget.spentFacts', { spent: formats.money(totals.actual), remaining: formats.money(totals.remaining) })] : []),
  ].join(' · ');

  return (
    <section className={styles.view} aria-labelledby="budget-title">
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="budget-title" className={styles.title}>
            {t('budget.title')}
          </h2>
          <strong className={styles.grandTotal} aria-live="polite" data-testid="budget-total">
            {formats.money(totals.total)}
          </strong>
          <span className={styles.facts} data-testid="budget-facts">
            {facts}
          </span>
          <span role="status" className={styles.status} data-kind={status?.kind}>
            {status?.text ?? ''}
          </span>
        </div>
        <div className={styles.tools}>
          <Select<Currency>
            label={t('budget.currency')}
            value={data.currency}
            isDisabled={!canEdit}
            options={currencies.map((code) => ({ value: code, label: code }))}
            onChange={(currency) => setBudgetSettings(doc, { currency })}
          />
          <NumberField
            label={t('budget.contingency')}
            suffix="%"
            stored={formats.decimalField(data.contingency)}
            readOnly={!canEdit}
            commit={(text) => {
              const value = formats.readDecimal(text);
              if (value !== null) setBudgetSettings(doc, { contingency: value });
            }}
          />
          <Switch isSelected={showActuals} onChange={setTracking} className={styles.switch}>
            <span className={styles.switchTrack} aria-hidden="true" />
            {t('budget.trackActuals')}
          </Switch>
          <Button size="sm" isDisabled={fringes === null} onPress={() => setFringesOpen(true)}>
            {t('fringes.button')}
          </Button>
          <MenuTrigger>
            <Button size="sm" isDisabled={accounts.length === 0 || busy}>
              {t('budget.export')}
            </Button>
            <MenuPopover placement="bottom end">
              <Menu aria-label={t('budget.export')} onAction={exportBudget}>
                <MenuItem id="pdf" label={t('budget.asPdf')} />
                <MenuItem id="csv" label={t('budget.asCsv')} />
              </Menu>
            </MenuPopover>
          </MenuTrigger>
        </div>
      </header>

      {accounts.length === 0 ? (
        <div className={styles.empty}>
          <p>{t('budget.empty')}</p>
          <div className={styles.templates}>
            {budgetTemplateKinds.map((kind) => (
              <Button key={kind} isDisabled={!canEdit} onPress={() => applyBudgetTemplate(doc, kind, language)}>
                {t(`budget.templates.${kind}`)}
              </Button>
            ))}
            <Button variant="ghost" isDisabled={!canEdit} onPress={addAccount}>
              {t('budget.blank')}
            </Button>
          </div>
        </div>
      ) : (
        <div className={styles.body}>
          {accounts.map((account) => (
            <AccountSection
              key={account.id}
              account={account}
              data={data}
              context={context}
              fringeSet={fringeSet}
              planned={totals.accounts.get(account.id) ?? 0n}
              actual={totals.actuals.get(account.id) ?? 0n}
              fringeSum={[...(totals.fringeSums.get(account.id)?.values() ?? [])].reduce((sum, part) => sum + part.amount, 0n)}
              showActuals={showActuals}
              roles={roles}
              formats={formats}
              canEdit={canEdit}
              onRemove={() => setRemoving(account)}
              onFromElements={() => setFilling(account)}
              lookup={lookup}
              doc={doc}
            />
          ))}
          <div>
            <Button size="sm" isDisabled={!canEdit} onPress={addAccount}>
              {t('budget.addAccount')}
            </Button>
          </div>
          <dl className={styles.totals} data-testid="budget-totals">
            {hasFringes && <Total label={t('fringes.lines')} value={formats.money(totals.subtotal - totals.fringes.amount)} />}
            {hasFringes && <Total label={t('fringes.total')} value={formats.money(totals.fringes.amount)} />}
            <Total label={t('budget.subtotal')} value={formats.money(totals.subtotal)} />
            <Total label={t('budget.contingencyOf', { percent: formats.decimal(data.contingency) })} value={formats.money(totals.contingency)} />
            <Total label={t('budget.total')} value={formats.money(totals.total)} strong />
            {showActuals && <Total label={t('budget.spent')} value={formats.money(totals.actual)} />}
            {showActuals && <Total label={t('budget.remaining')} value={formats.money(totals.remaining)} over={totals.remaining < 0n} />}
          </dl>
        </div>
      )}

      {removing !== null && (
        <Dialog title={t('budget.removeAccountTitle')} role="alertdialog" isOpen onOpenChange={(open) => !open && setRemoving(null)}>
          <p>{t('budget.removeAccountText', { name: [removing.number, removing.name].join(' ').trim() })}</p>
          <DialogActions>
            <Button onPress={() => setRemoving(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                removeBudgetAccount(doc, removing.id);
                setRemoving(null);
              }}
            >
              {t('budget.removeAccount')}
            </Button>
          </DialogActions>
        </Dialog>
      )}

      {filling !== null && (
        <ElementsDialog
          account={filling}
          data={data}
          lookup={lookup}
          canEdit={canEdit}
          onAdd={(elements) => addBudgetLinesFromElements(doc, filling.id, elements)}
          onClose={() => setFilling(null)}
        />
      )}

      {fringesOpen && (
        <FringesDialog
          fringeSet={fringeSet}
          data={data}
          sums={fringeTotals(totals)}
          formats={formats}
          canEdit={canEdit}
          onAdd={() => addFringe(doc, newElementId(), t('fringes.newName'))}
          onUpdate={(id, patch) => updateFringe(doc, id, patch)}
          onRemove={(id) => removeFringe(doc, id)}
          onClose={() => setFringesOpen(false)}
        />
      )}
    </section>
  );
}

function Total({ label, value, strong, over }: { label: string; value: string; strong?: boolean; over?: boolean }) {
  return (
    <div className={styles.totalRow} data-strong={strong ? 'true' : undefined} data-over={over ? 'true' : undefined}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

/** A text input that commits on leaving like the other production fields. */
function NumberField({ label, stored, commit, readOnly, suffix, hideLabel, placeholder, wide }: {
  label: string;
  stored: string;
  commit: (text: string) => void;
  readOnly: boolean;
  suffix?: string;
  hideLabel?: boolean;
  placeholder?: string;
  wide?: boolean;
}) {
  const input = useInputValue(stored, commit, readOnly);
  return (
    <label className={styles.field} data-wide={wide ? 'true' : undefined}>
      <span className={hideLabel ? 'visually-hidden' : styles.fieldLabel}>{label}</span>
      <input {...input} readOnly={readOnly} placeholder={placeholder} className={styles.input} inputMode={wide ? undefined : 'decimal'} />
      {suffix !== undefined && <span className={styles.suffix}>{suffix}</span>}
    </label>
  );
}

type AccountProps = {
  account: BudgetAccount;
  data: BudgetData;
  context: BudgetContext;
  fringeSet: FringeSet;
  planned: Cents;
  actual: Cents;
  fringeSum: Cents;
  showActuals: boolean;
  roles: readonly string[];
  formats: Formats;
  canEdit: boolean;
  onRemove: () => void;
  onFromElements: () => void;
  lookup: CatalogLookup;
  doc: Y.Doc;
};

function AccountSection({ account, data, context, fringeSet, planned, actual, fringeSum, showActuals, roles, formats, canEdit, onRemove, onFromElements, lookup, doc }: AccountProps) {
  const { t } = useTranslation();
  const name = [account.number, account.name].join(' ').trim();
  const lines = linesOfAccount(data, account.id);
  const hasFringes = fringeSet.fringes.length > 0;
  const accountFringes = fringeSet.accounts.get(account.id) ?? new Set<string>();
  const headingId = `budget-account-${account.id}`;
  const addLine = () => addBudgetLine(doc, newElementId(), account.id, '');
  const onAction = (key: Key) => {
    const id = String(key);
    if (id === 'addLine') addLine();
    else if (id === 'elements') onFromElements();
    else if (id === 'remove') onRemove();
    else if (id.startsWith('fringe:')) {
      const fringeId = id.slice('fringe:'.length);
      setFringeLink(doc, { kind: 'account', id: account.id }, fringeId, !accountFringes.has(fringeId));
    }
  };
  return (
    <section className={styles.account} aria-labelledby={headingId} data-testid="budget-account">
      <div className={styles.accountHead}>
        <h3 id={headingId} className="visually-hidden">
          {name}
        </h3>
        <NumberField
          label={t('budget.columns.number')}
          hideLabel
          stored={account.number}
          readOnly={!canEdit}
          commit={(text) => updateBudgetAccount(doc, account.id, { number: text.slice(0, budgetLimits.number) })}
        />
        <NumberField label={t('budget.columns.description')} hideLabel wide stored={account.name} readOnly={!canEdit} commit={(text) => updateBudgetAccount(doc, account.id, { name: text })} />
        <span className={styles.accountFigures}>
          {showActuals && <span>{t('budget.actualShort', { amount: formats.money(actual) })}</span>}
          {fringeSum > 0n && <span>{t('fringes.account', { amount: formats.money(fringeSum) })}</span>}
          <strong data-testid="account-total">{formats.money(planned)}</strong>
        </span>
        <MenuTrigger>
          <IconButton size="sm" icon={<DotsThree size={16} aria-hidden="true" />} label={t('budget.accountMenu', { name })} />
          <MenuPopover placement="bottom end">
            <Menu aria-label={t('budget.accountMenu', { name })} onAction={onAction} disabledKeys={canEdit ? [] : ['addLine', 'elements', 'remove', ...fringeSet.fringes.map((fringe) => `fringe:${fringe.id}`)]}>
              <MenuSection>
                <MenuItem id="addLine" label={t('budget.addLine')} />
                <MenuItem id="elements" label={t('budget.fromElements')} />
                <MenuItem id="remove" label={t('budget.removeAccount')} />
              </MenuSection>
              {hasFringes ? (
                <MenuSection title={t('fringes.accountSection')}>
                  {fringeSet.fringes.map((fringe) => (
                    <MenuItem key={fringe.id} id={`fringe:${fringe.id}`} label={`${accountFringes.has(fringe.id) ? '✓ ' : ''}${fringeName(fringe, labelsOf(t))}`} />
                  ))}
                </MenuSection>
              ) : null}
            </Menu>
          </MenuPopover>
        </MenuTrigger>
      </div>
      {lines.length === 0 ? (
        <p className={styles.noLines}>{t('budget.noLines')}</p>
      ) : (
        <div className={styles.linesFrame}>
          <table className={styles.lines} aria-label={t('budget.linesOf', { name })} style={{ '--money-columns': 2 + (hasFringes ? 1 : 0) + (showActuals ? 2 : 0) } as CSSProperties}>
            <thead>
              <tr>
                <th scope="col" data-col="number">{t('budget.columns.number')}</th>
                <th scope="col">{t('budget.columns.description')}</th>
                <th scope="col" data-col="short" data-num>{t('budget.columns.count')}</th>
                <th scope="col" data-col="short" data-num>{t('budget.columns.quantity')}</th>
                <th scope="col" data-col="unit">{t('budget.columns.unit')}</th>
                <th scope="col" data-col="money" data-num>{t('budget.columns.rate')}</th>
                <th scope="col" data-col="money" data-num>{t('budget.columns.amount')}</th>
                {hasFringes && <th scope="col" data-col="money" data-num>{t('fringes.column')}</th>}
                {showActuals && <th scope="col" data-col="money" data-num>{t('budget.columns.actual')}</th>}
                {showActuals && <th scope="col" data-col="money" data-num>{t('budget.columns.variance')}</th>}
                <th scope="col" data-col="menu">
                  <span className="visually-hidden">{t('budget.lineMenuColumn')}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {lines.map((line, at) => (
                <LineRow
                  key={line.id}
                  line={line}
                  number={lineNumber(account.number, at + 1)}
                  context={context}
                  fringeSet={fringeSet}
                  showActuals={showActuals}
                  roles={roles}
                  formats={formats}
                  canEdit={canEdit}
                  elementName={(id) => lookup.byId(id)?.name ?? null}
                  doc={doc}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div>
        <Button size="sm" variant="ghost" isDisabled={!canEdit} onPress={addLine}>
          {t('budget.addLine')}
        </Button>
      </div>
    </section>
  );
}

type LineProps = {
  line: BudgetLine;
  number: string;
  context: BudgetContext;
  fringeSet: FringeSet;
  showActuals: boolean;
  roles: readonly string[];
  formats: Formats;
  canEdit: boolean;
  elementName: (id: string) => string | null;
  doc: Y.Doc;
};

function LineRow({ line, number, context, fringeSet, showActuals, roles, formats, canEdit, elementName, doc }: LineProps) {
  const { t } = useTranslation();
  const [notesOpen, setNotesOpen] = useState(false);
  const quantity = budgetQuantity(line, context);
  const amount = lineAmount(line, context);
  const parts = lineFringes(fringeSet, line, amount, quantity);
  const fringeSum = parts.reduce((sum, part) => sum + part.amount, 0n);
  const variance = lineVariance(line, context);
  const viaAccount = fringeSet.accounts.get(line.account) ?? new Set<string>();
  const onLine = fringeSet.lines.get(line.id) ?? new Set<string>();
  const label = `${number} ${line.description}`.trim();
  const update = (patch: Parameters<typeof updateBudgetLine>[2]) => updateBudgetLine(doc, line.id, patch);
  const sourceText =
    line.source === null
      ? ''
      : line.source.kind === 'shootingDays'
        ? t('budget.fromDays')
        : line.source.kind === 'roleDays'
          ? t('budget.fromRole', { role: line.source.role })
          : t('budget.fromElement', { name: elementName(line.source.element) ?? line.description });

  const onAction = (key: Key) => {
    const id = String(key);
    if (id === 'own') update({ source: null });
    else if (id === 'days') update({ source: { kind: 'shootingDays' } });
    else if (id === 'element' && line.element !== null) update({ source: { kind: 'elementDays', element: line.element }, unit: 'day' });
    else if (id.startsWith('role:')) update({ source: { kind: 'roleDays', role: id.slice('role:'.length) }, unit: 'day' });
    else if (id.startsWith('fringe:')) {
      const fringeId = id.slice('fringe:'.length);
      setFringeLink(doc, { kind: 'line', id: line.id }, fringeId, !onLine.has(fringeId));
    } else if (id === 'notes') setNotesOpen(true);
    else if (id === 'remove') removeBudgetLine(doc, line.id);
  };
  const disabled = [
    ...fringeSet.fringes.filter((fringe) => viaAccount.has(fringe.id)).map((fringe) => `fringe:${fringe.id}`),
    ...(canEdit ? [] : ['own', 'days', 'element', 'notes', 'remove', ...roles.map((role) => `role:${role}`), ...fringeSet.fringes.map((fringe) => `fringe:${fringe.id}`)]),
  ];
  const fringeTip = [...parts.map((part) => t('fringes.ofLine', { name: fringeName(part.fringe, labelsOf(t)), amount: formats.money(part.amount) })), t('fringes.lineTotal', { amount: formats.money(amount + fringeSum) })].join('\n');

  return (
    <tr aria-label={label} data-testid="budget-line">
      <td className={styles.lineNumber}>{number}</td>
      <td>
        <NumberField
          label={t('budget.columns.description')}
          hideLabel
          wide
          placeholder={t('budget.descriptionPlaceholder')}
          stored={line.description}
          readOnly={!canEdit}
          commit={(text) => update({ description: text.slice(0, budgetLimits.description) })}
        />
        {line.notes !== '' && <span className={styles.notes}>{line.notes}</span>}
      </td>
      <td data-num>
        <NumberField
          label={t('budget.columns.count')}
          hideLabel
          stored={formats.decimalField(line.count)}
          readOnly={!canEdit}
          commit={(text) => {
            const value = formats.readDecimal(text);
            if (value !== null) update({ count: Math.min(value, budgetLimits.amount) });
          }}
        />
      </td>
      <td data-num>
        {line.source === null ? (
          <NumberField
            label={t('budget.columns.quantity')}
            hideLabel
            stored={formats.decimalField(line.quantity)}
            readOnly={!canEdit}
            commit={(text) => {
              const value = formats.readDecimal(text);
              if (value !== null) update({ quantity: Math.min(value, budgetLimits.amount) });
            }}
          />
        ) : (
          <span className={styles.linked} title={sourceText}>
            <Link size={12} aria-label={sourceText} />
            {formats.decimal(quantity)}
          </span>
        )}
      </td>
      <td>
        <Select<BudgetUnit>
          label={t('budget.columns.unit')}
          hideLabel
          variant="quiet"
          value={line.unit}
          isDisabled={!canEdit}
          options={budgetUnits.map((unit) => ({ value: unit, label: t(`budget.units.${unit}`) }))}
          onChange={(unit) => update({ unit })}
        />
      </td>
      <td data-num>
        <NumberField
          label={t('budget.columns.rate')}
          hideLabel
          stored={formats.moneyField(line.rate)}
          readOnly={!canEdit}
          commit={(text) => {
            const value = formats.readMoney(text);
            if (value !== null) update({ rate: Math.min(value, budgetLimits.money) });
          }}
        />
      </td>
      <td className={styles.money} data-testid="line-amount">
        {formats.money(amount)}
      </td>
      {fringeSet.fringes.length > 0 && (
        <td className={styles.money} title={parts.length > 0 ? fringeTip : undefined}>
          {parts.length > 0 ? formats.money(fringeSum) : ''}
        </td>
      )}
      {showActuals && (
        <td data-num>
          <NumberField
            label={t('budget.columns.actual')}
            hideLabel
            stored={line.actual === null ? '' : formats.moneyField(line.actual)}
            readOnly={!canEdit}
            commit={(text) => {
              if (text.trim() === '') update({ actual: null });
              else {
                const value = formats.readMoney(text);
                if (value !== null) update({ actual: Math.min(value, budgetLimits.money) });
              }
            }}
          />
        </td>
      )}
      {showActuals && (
        <td className={styles.money} data-over={variance !== null && variance > 0n ? 'true' : variance !== null && variance < 0n ? 'false' : undefined}>
          {signedMoney(variance, formats.money)}
        </td>
      )}
      <td>
        <MenuTrigger>
          <IconButton size="sm" icon={<DotsThree size={16} aria-hidden="true" />} label={t('budget.lineMenu', { number })} />
          <MenuPopover placement="bottom end">
            <Menu aria-label={t('budget.lineMenu', { number })} onAction={onAction} disabledKeys={disabled}>
              <MenuSection title={t('budget.quantityFrom')}>
                <MenuItem id="own" label={t('budget.ownQuantity')} />
                <MenuItem id="days" label={t('budget.fromDays')} />
                {line.element !== null ? <MenuItem id="element" label={t('budget.fromElement', { name: elementName(line.element) ?? line.description })} /> : null}
                {roles.map((role) => (
                  <MenuItem key={role} id={`role:${role}`} label={t('budget.fromRole', { role })} />
                ))}
              </MenuSection>
              {fringeSet.fringes.length > 0 ? (
                <MenuSection title={t('fringes.lineSection')}>
                  {fringeSet.fringes.map((fringe) => (
                    <MenuItem
                      key={fringe.id}
                      id={`fringe:${fringe.id}`}
                      label={`${onLine.has(fringe.id) || viaAccount.has(fringe.id) ? '✓ ' : ''}${fringeName(fringe, labelsOf(t))}`}
                      description={viaAccount.has(fringe.id) ? t('fringes.viaAccount') : undefined}
                    />
                  ))}
                </MenuSection>
              ) : null}
              <MenuSection>
                <MenuItem id="notes" label={t('budget.notesEdit')} />
                <MenuItem id="remove" label={t('budget.removeLine')} />
              </MenuSection>
            </Menu>
          </MenuPopover>
        </MenuTrigger>
        {notesOpen && <NotesDialog number={number} notes={line.notes} canEdit={canEdit} onSave={(notes) => update({ notes: notes.trim().slice(0, budgetLimits.notes) })} onClose={() => setNotesOpen(false)} />}
      </td>
    </tr>
  );
}

function NotesDialog({ number, notes, canEdit, onSave, onClose }: { number: string; notes: string; canEdit: boolean; onSave: (notes: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(notes);
  return (
    <Dialog title={t('budget.notesTitle', { number })} isOpen onOpenChange={(open) => !open && onClose()}>
      <label className={styles.notesField}>
        <span className={styles.fieldLabel}>{t('budget.notesLabel')}</span>
        <textarea rows={5} value={text} readOnly={!canEdit} maxLength={budgetLimits.notes} onChange={(event) => setText(event.target.value)} className={styles.textArea} />
      </label>
      <DialogActions>
        <Button onPress={onClose}>{t('common.cancel')}</Button>
        <Button
          variant="primary"
          isDisabled={!canEdit}
          onPress={() => {
            onSave(text);
            onClose();
          }}
        >
          {t('budget.notesSave')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

type ElementsDialogProps = {
  account: BudgetAccount;
  data: BudgetData;
  lookup: CatalogLookup;
  canEdit: boolean;
  onAdd: (elements: CatalogElement[]) => void;
  onClose: () => void;
};

/** Catalogue elements of one department into lines of the account; those it already carries stay ticked and fixed. */
function ElementsDialog({ account, data, lookup, canEdit, onAdd, onClose }: ElementsDialogProps) {
  const { t } = useTranslation();
  const departments = breakdownCategories.filter((category) => lookup.elements.some((element) => element.category === category));
  const [department, setDepartment] = useState<BreakdownCategory | undefined>(departments.includes('props') ? 'props' : departments[0]);
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const carried = new Set(data.lines.filter((line) => line.account === account.id).map((line) => line.element));
  const shown = lookup.elements.filter((element) => element.category === department);
  const chosen = shown.filter((element) => !carried.has(element.id) && !unticked.has(element.id));
  const name = [account.number, account.name].join(' ').trim();
  return (
    <Dialog title={t('budget.elementsTitle', { name })} isOpen onOpenChange={(open) => !open && onClose()}>
      {department === undefined ? (
        <p className={styles.intro}>{t('budget.elementsEmpty')}</p>
      ) : (
        <>
          <p className={styles.intro}>{t('budget.elementsHint')}</p>
          <Select<BreakdownCategory>
            label={t('budget.department')}
            value={department}
            options={departments.map((category) => ({ value: category, label: t(`inspector.breakdown.categories.${category}`) }))}
            onChange={setDepartment}
          />
          <ul className={styles.elementList} aria-label={t(`inspector.breakdown.categories.${department}`)}>
            {shown.map((element) => {
              const known = carried.has(element.id);
              return (
                <li key={element.id}>
                  <Checkbox
                    isSelected={known || !unticked.has(element.id)}
                    isDisabled={known}
                    onChange={(on) => {
                      const next = new Set(unticked);
                      if (on) next.delete(element.id);
                      else next.add(element.id);
                      setUnticked(next);
                    }}
                    className={styles.check}
                  >
                    {({ isSelected }) => (
                      <>
                        <span className={styles.box} aria-hidden="true">
                          {isSelected ? <Check size={12} weight="bold" /> : null}
                        </span>
                        <span>{element.name}</span>
                        {known && <span className={styles.applies}>{t('budget.alreadyLinked')}</span>}
                      </>
                    )}
                  </Checkbox>
                </li>
              );
            })}
          </ul>
        </>
      )}
      <DialogActions>
        <Button onPress={onClose}>{t('common.cancel')}</Button>
        {department !== undefined && (
          <Button
            variant="primary"
            isDisabled={!canEdit || chosen.length === 0}
            onPress={() => {
              onAdd(chosen);
              onClose();
            }}
          >
            {t('budget.elementsAdd', { count: chosen.length })}
          </Button>
        )}
      </DialogActions>
    </Dialog>
  );
}

type FringesDialogProps = {
  fringeSet: FringeSet;
  data: BudgetData;
  sums: Map<string, { amount: Cents; actual: Cents }>;
  formats: Formats;
  canEdit: boolean;
  onAdd: () => void;
  onUpdate: (id: string, patch: Parameters<typeof updateFringe>[2]) => void;
  onRemove: (id: string) => void;
  onClose: () => void;
};

function FringesDialog({ fringeSet, data, sums, formats, canEdit, onAdd, onUpdate, onRemove, onClose }: FringesDialogProps) {
  const { t } = useTranslation();
  const [removing, setRemoving] = useState<Fringe | null>(null);
  const accountIds = new Set(data.accounts.map((account) => account.id));
  const lineIds = new Set(data.lines.map((line) => line.id));
  const where = (fringe: Fringe): string => {
    const accounts = [...fringeSet.accounts].filter(([id, ids]) => accountIds.has(id) && ids.has(fringe.id)).length;
    const lines = [...fringeSet.lines].filter(([id, ids]) => lineIds.has(id) && ids.has(fringe.id)).length;
    if (accounts === 0 && lines === 0) return t('fringes.unused');
    const parts = [...(accounts > 0 ? [t('fringes.accountCount', { count: accounts })] : []), ...(lines > 0 ? [t('fringes.lineCount', { count: lines })] : [])];
    return t('fringes.applies', { where: parts.join(', '), amount: formats.money(sums.get(fringe.id)?.amount ?? 0n) });
  };
  return (
    <Dialog title={t('fringes.title')} size="large" isOpen onOpenChange={(open) => !open && onClose()}>
      <p className={styles.intro}>{t('fringes.intro')}</p>
      {fringeSet.fringes.length === 0 ? (
        <p className={styles.noLines}>{t('fringes.empty')}</p>
      ) : (
        <ul className={styles.fringeList} aria-label={t('fringes.title')}>
          {fringeSet.fringes.map((fringe) => (
            <li key={fringe.id} className={styles.fringe} data-testid="fringe">
              <div className={styles.fringeRow}>
                <NumberField label={t('fringes.columns.name')} wide stored={fringe.name} readOnly={!canEdit} commit={(text) => onUpdate(fringe.id, { name: text })} />
                <Select
                  label={t('fringes.columns.kind')}
                  value={fringe.kind}
                  isDisabled={!canEdit}
                  options={(['percent', 'flat'] as const).map((kind) => ({ value: kind, label: t(`fringes.kinds.${kind}`) }))}
                  onChange={(kind) => onUpdate(fringe.id, { kind })}
                />
                {fringe.kind === 'percent' ? (
                  <NumberField
                    label={t('fringes.columns.rate')}
                    stored={t('fringes.percent', { percent: formats.decimalField(fringe.percent) })}
                    readOnly={!canEdit}
                    commit={(text) => {
                      const value = formats.readDecimal(text.replace(/%/gu, ''));
                      if (value !== null) onUpdate(fringe.id, { percent: value });
                    }}
                  />
                ) : (
                  <NumberField
                    label={t('fringes.columns.rate')}
                    stored={formats.moneyField(fringe.amount)}
                    readOnly={!canEdit}
                    commit={(text) => {
                      const value = formats.readMoney(text);
                      if (value !== null) onUpdate(fringe.id, { amount: value });
                    }}
                  />
                )}
                <NumberField
                  label={t('fringes.columns.cap')}
                  placeholder={t('fringes.noCap')}
                  stored={fringe.cap === null ? '' : formats.moneyField(fringe.cap)}
                  readOnly={!canEdit}
                  commit={(text) => {
                    if (text.trim() === '') onUpdate(fringe.id, { cap: null });
                    else {
                      const value = formats.readMoney(text);
                      if (value !== null) onUpdate(fringe.id, { cap: value });
                    }
                  }}
                />
                <IconButton
                  size="sm"
                  icon={<Trash size={14} aria-hidden="true" />}
                  label={t('fringes.removeNamed', { name: fringeName(fringe, labelsOf(t)) })}
                  isDisabled={!canEdit}
                  onPress={() => setRemoving(fringe)}
                />
              </div>
              <span className={styles.applies}>{where(fringe)}</span>
            </li>
          ))}
        </ul>
      )}
      <DialogActions>
        <Button isDisabled={!canEdit || fringeSet.fringes.length >= budgetLimits.fringes} onPress={onAdd}>
          {t('fringes.add')}
        </Button>
        <Button variant="primary" onPress={onClose}>
          {t('fringes.close')}
        </Button>
      </DialogActions>
      {removing !== null && (
        <Dialog title={t('fringes.removeTitle')} role="alertdialog" isOpen onOpenChange={(open) => !open && setRemoving(null)}>
          <p>{t('fringes.removeText', { name: fringeName(removing, labelsOf(t)) })}</p>
          <DialogActions>
            <Button onPress={() => setRemoving(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                onRemove(removing.id);
                setRemoving(null);
              }}
            >
              {t('fringes.remove')}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </Dialog>
  );
}

export function BudgetTab({ structure }: FolderTabViewProps) {
  const { t } = useTranslation();
  const project = useProjectSchedule(structure);
  if (project.status === 'loading' && project.scripts.length === 0) return <p className={styles.notice}>{t('catalog.loading')}</p>;
  return <BudgetView projectId={structure.id} scripts={project.scripts} projectTitle={structure.title} language={project.language} formatProfile={project.formatProfile} />;
}
