/**
 * Menus: the popover that holds one, the menu, its sections and its items. In a menu with a
 * selection mode, every item has a leading column with a check mark for the selected ones.
 */
import type { ReactNode } from 'react';
import {
  Header,
  Keyboard,
  Menu as AriaMenu,
  MenuItem as AriaMenuItem,
  MenuSection as AriaMenuSection,
  Popover,
  Text,
  type MenuItemProps as AriaMenuItemProps,
  type MenuProps as AriaMenuProps,
  type PopoverProps,
} from 'react-aria-components';
import { Check } from '@phosphor-icons/react';
import { cx } from './classes';
import styles from './controls.module.css';

export function MenuPopover({ offset = 4, className, ...rest }: Omit<PopoverProps, 'className'> & { className?: string }) {
  return <Popover {...rest} offset={offset} className={cx(styles.popover, className)} />;
}

export function Menu<T extends object>({ className, ...rest }: Omit<AriaMenuProps<T>, 'className'> & { className?: string }) {
  return <AriaMenu {...rest} className={cx(styles.menu, className)} />;
}

export function MenuSection({ title, children, className }: { title?: string; children: ReactNode; className?: string }) {
  return (
    <AriaMenuSection className={cx(styles.menuSection, className)}>
      {title ? <Header className={styles.menuHeader}>{title}</Header> : null}
      {children}
    </AriaMenuSection>
  );
}

export type MenuItemProps = Omit<AriaMenuItemProps, 'children' | 'className'> & {
  label: string;
  description?: string;
  shortcutLabel?: string;
  className?: string;
};

export function MenuItem({ label, description, shortcutLabel, textValue, className, ...rest }: MenuItemProps) {
  return (
    <AriaMenuItem {...rest} textValue={textValue ?? label} className={cx(styles.menuItem, className)}>
      {({ selectionMode, isSelected }) => (
        <>
          {selectionMode !== 'none' ? (
            <span className={styles.check} aria-hidden="true">
              {isSelected ? <Check size={14} /> : null}
            </span>
          ) : null}
          <span className={styles.menuText}>
            <Text slot="label">{label}</Text>
            {description ? (
              <Text slot="description" className={styles.menuDescription}>
                {description}
              </Text>
            ) : null}
          </span>
          {shortcutLabel ? <Keyboard className={styles.menuShortcut}>{shortcutLabel}</Keyboard> : null}
        </>
      )}
    </AriaMenuItem>
  );
}
