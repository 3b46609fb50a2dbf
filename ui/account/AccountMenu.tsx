/**
 * The account menu in the library's header, shown while somebody is signed in, and the notice
 * of an expired sign-in below it.
 */
import { User } from '@phosphor-icons/react';
import { Button, Menu, MenuItem, MenuTrigger, Popover, Text } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useAccount } from './AccountContext';
import { SignInLink } from './SignInLink';
import styles from './AccountMenu.module.css';

export function AccountMenu() {
  const { t } = useTranslation();
  const user = useAccount((s) => s.user);
  const openPage = useAccount((s) => s.openPage);
  const signOut = useAccount((s) => s.signOut);
  if (!user) return null;

  const onAction = (key: React.Key) => {
    if (key === 'manage') void openPage('account');
    else if (key === 'teams') void openPage('teams');
    else if (key === 'signOut') signOut().catch((failure: unknown) => console.error('Sign-out failed.', failure));
  };

  return (
    <MenuTrigger>
      <Button className={styles.trigger} aria-label={t('account.menu', { name: user.name })}>
        <User aria-hidden="true" />
        <span className={styles.name}>{user.name}</span>
      </Button>
      <Popover placement="bottom end" className={styles.popover}>
        <Menu className={styles.menu} onAction={onAction}>
          <MenuItem id="manage" className={styles.item} textValue={t('account.manage')}>
            <Text slot="label">{t('account.manage')}</Text>
            <Text slot="description" className={styles.description}>
              {user.email}
            </Text>
          </MenuItem>
          <MenuItem id="teams" className={styles.item}>
            {t('cloud.teams.manage')}
          </MenuItem>
          <MenuItem id="signOut" className={styles.item}>
            {t('account.signOut')}
          </MenuItem>
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}

export function ExpiredNotice() {
  const { t } = useTranslation();
  const expired = useAccount((s) => s.expired);
  const signingIn = useAccount((s) => s.signingIn);
  const link = useAccount((s) => s.link);
  const signIn = useAccount((s) => s.signIn);
  const cancelSignIn = useAccount((s) => s.cancelSignIn);
  if (!expired) return null;
  return (
    <div role="status" className={styles.expired}>
      <div className={styles.expiredLine}>
        <span>{signingIn ? t('account.waiting') : t('account.expired')}</span>
        <Button className={styles.trigger} onPress={() => void (signingIn ? cancelSignIn() : signIn())}>
          {signingIn ? t('account.cancel') : t('account.renew')}
        </Button>
      </div>
      {signingIn && link && <SignInLink link={link} />}
    </div>
  );
}
