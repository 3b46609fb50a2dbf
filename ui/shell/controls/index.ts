/** The shared controls of every view. */
export { Button, type ButtonProps, type ButtonVariant } from './Button';
export { IconButton, IconToggle, iconSize } from './IconButton';
export { Tooltip, Kbd, Overline } from './Tooltip';
export { Dialog, DialogActions, type DialogProps } from './Dialog';
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { SegmentedControl, Select, ComboField, TextInput, type ChoiceOption, type SelectOption } from './inputs';
export { suggestionsFor, type ComboOption } from './suggestions';
export { MenuPopover, Menu, MenuSection, MenuItem } from './Menu';
export { ThemeSwitch, ThemeCycleButton, nextThemeChoice } from './theme';
export { AboutButton, AboutDialog, interfaceVersion } from './about';
export { FatalErrorView, RenderErrorBoundary } from './errors';
export { MasterDetail, masterDetail } from './MasterDetail';
export { relativeDateLabel, relativeDateTimeLabel, timeLabel } from './dates';
export { useDateLocale } from './useDateLocale';
export { useToday } from './useToday';
