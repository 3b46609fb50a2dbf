/** The palette's group for the scene cost, with a screenplay open: one entry that shows or hides it in the inspector. */
import { asOpenDocument } from '../../documents/openDocument';
import type { GroupSource } from '../../palette/types';

export const sceneCostGroup: GroupSource = {
  title: ({ t }) => t('sceneCost.palette.group'),
  when: ({ stores }) => asOpenDocument(stores.workspace.getState().session) !== null,
  entries: [
    ({ stores, t }) => {
      const shown = stores.settings.getState().settings['sceneCost.inspector'];
      return [
        {
          id: 'sceneCost:inspector',
          label: t(shown ? 'sceneCost.palette.hide' : 'sceneCost.palette.show'),
          keywords: t('sceneCost.palette.keywords'),
          action: { kind: 'now', run: () => stores.settings.getState().set('sceneCost.inspector', !shown) },
        },
      ];
    },
  ],
};
