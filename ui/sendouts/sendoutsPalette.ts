/**
 * The palette's sending group: sending for approval, the approvals, the coverage request and
 * the coverage forms, each once, offered only while a screenplay is open and sending is allowed. The dialogs live
 * in the workspace's export menu, which focus mode hides: an entry leaves focus mode first.
 */
import type { SendoutsDialog } from '../app/uiStore';
import { asDocumentSession } from '../editor/workspace/session';
import type { GroupSource } from '../palette/groups';

const entries: readonly { id: string; dialog: SendoutsDialog; label: string; keywords?: string }[] = [
  { id: 'sendouts:send', dialog: 'send', label: 'sendouts.palette.send' },
  { id: 'sendouts:list', dialog: 'list', label: 'sendouts.palette.list' },
  { id: 'coverage:request', dialog: 'coverage', label: 'coverage.palette.request', keywords: 'coverage.palette.keywords' },
  { id: 'coverage:forms', dialog: 'coverageForms', label: 'coverage.palette.forms', keywords: 'coverage.palette.keywords' },
];

export const sendoutsGroup: GroupSource = {
  title: ({ t }) => t('sendouts.palette.group'),
  when: ({ stores, canSend }) => canSend === true && asDocumentSession(stores.workspace.getState().session) !== null,
  entries: [
    ({ stores, t }) =>
      entries.map((entry) => ({
        id: entry.id,
        label: t(entry.label),
        ...(entry.keywords === undefined ? {} : { keywords: t(entry.keywords) }),
        action: {
          kind: 'later' as const,
          run: () => {
            stores.workspace.getState().setFocusMode(false);
            stores.ui.getState().openSendouts(entry.dialog);
          },
        },
      })),
  ],
};
