/**
 * The palette's sending group: sending for approval, the approvals, the coverage request, the
 * coverage forms and, when the screenplay has a round, its changed pages; each once, offered
 * only while a screenplay is open and sending is allowed. The dialogs live in the workspace's
 * export menu, which focus mode hides: an entry leaves focus mode first.
 */
import type { SendoutsDialog } from '../shell/uiStore';
import { asOpenDocument } from '../documents/openDocument';
import type { GroupSource } from '../palette/types';

const entries: readonly { id: string; dialog: SendoutsDialog; label: string; keywords?: string }[] = [
  { id: 'sendouts:send', dialog: 'send', label: 'sendouts.palette.send' },
  { id: 'sendouts:list', dialog: 'list', label: 'sendouts.palette.list' },
  { id: 'coverage:request', dialog: 'coverage', label: 'coverage.palette.request', keywords: 'coverage.palette.keywords' },
  { id: 'coverage:forms', dialog: 'coverageForms', label: 'coverage.palette.forms', keywords: 'coverage.palette.keywords' },
];
const revisionEntry = { id: 'revisionMail:open', dialog: 'revisionPages', label: 'revisionMail.palette', keywords: 'revisionMail.keywords' } as const;


export const sendoutsGroup: GroupSource = {
  title: ({ t }) => t('sendouts.palette.group'),
  when: ({ stores, canSend }) => canSend === true && asOpenDocument(stores.workspace.getState().session) !== null,
  entries: [
    ({ stores, t }) => {
      const session = asOpenDocument(stores.workspace.getState().session);
      const hasRound = (session?.store?.getState().meta.revisions?.rounds.length ?? 0) > 0;
      return [...entries, ...(hasRound ? [revisionEntry] : [])].map((entry) => ({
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
      }));
    },
  ],
};
