/** The protection section of the editor's menus: lock and unlock items of a target. */
import { MenuItem, MenuSection } from '../../shell/controls';
import type { LockMenuItem, LineLockService } from './service';
import { lockMenuItems, runLockItem } from './service';
import { lockItemTexts, type Translate } from './texts';

/** The items a menu shows: unlock items always, lock items only when enabled. */
export function shownLockItems(service: LineLockService | undefined, position?: number): LockMenuItem[] {
  if (service === undefined) return [];
  return lockMenuItems(service.target(position), service).filter((item) => item.id === 'lines:unlock' || item.enabled);
}

export function lockSection(items: readonly LockMenuItem[], t: Translate, language: string) {
  if (items.length === 0) return null;
  return (
    <MenuSection title={t('protection.lines.section')}>
      {items.map((item) => {
        const texts = lockItemTexts(item, t, language);
        return <MenuItem key={item.id} id={item.id} label={texts.label} description={texts.description} isDisabled={!item.enabled} />;
      })}
    </MenuSection>
  );
}

/** Runs a chosen key when it is one of the items; true when it was. */
export function runLockKey(items: readonly LockMenuItem[], key: unknown, service: LineLockService | undefined): boolean {
  if (typeof key !== 'string' || !key.startsWith('lines:')) return false;
  if (service !== undefined) runLockItem(items, key, service);
  return true;
}
