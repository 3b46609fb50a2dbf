/** The toolbar toggle of the suggesting mode. */
import { PencilSimpleLine } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { IconToggle } from '../../shell/controls';
import type { ProjectAccess } from '../access';

export function SuggestToggle(props: { access: ProjectAccess; switched: boolean; hasEditor: boolean; onChange: (on: boolean) => void; focusEditor: () => void }) {
  const { t } = useTranslation();
  const forced = props.access.role === 'comment';
  return (
    <IconToggle
      icon={<PencilSimpleLine size={16} aria-hidden="true" />}
      label={forced ? t('suggestions.buttonForced') : t('suggestions.button')}
      isSelected={forced || (props.access.canEdit && props.switched)}
      isDisabled={!props.hasEditor || forced || !props.access.canComment}
      onChange={(on) => {
        props.onChange(on);
        requestAnimationFrame(props.focusEditor);
      }}
    />
  );
}
