/**
 * Choosers and text inputs: the segmented single choice, the select, the text field with
 * suggestions and the labelled text input. Each reports only values it offers: a change to a
 * value outside the options is dropped.
 */
import { useEffect, useId, useImperativeHandle, useRef, type Ref } from 'react';
import {
  Button as AriaButton,
  ComboBox,
  FieldError,
  Input,
  Label,
  ListBox,
  ListBoxItem,
  Popover,
  Select as AriaSelect,
  SelectValue,
  Text,
  TextField,
  ToggleButton,
  ToggleButtonGroup,
  type Key,
} from 'react-aria-components';
import { CaretDown } from '@phosphor-icons/react';
import { cx } from './classes';
import { suggestionsFor, type ComboOption } from './suggestions';
import styles from './controls.module.css';

export type ChoiceOption<V extends string = string> = { value: V; label: string };

export type SegmentedControlProps<V extends string> = {
  label: string;
  hideLabel?: boolean;
  value?: V;
  options: readonly ChoiceOption<V>[];
  onChange?: (value: V) => void;
  size?: 'sm' | 'md';
  isReadOnly?: boolean;
  className?: string;
};

/** The option whose value is the given one, or none. */
function offered<V extends string, O extends { value: V }>(options: readonly O[], value: unknown): O | undefined {
  return options.find((option) => option.value === value);
}

/**
 * The segments are toggle buttons in a radio group rather than native radio inputs: WebKit spends
 * some 15–20 ms of every key typed anywhere in the page on a visible radio input, and the view
 * switcher stays on screen while the writer types. Arrow keys move between the segments, Space
 * or Enter chooses one.
 */
export function SegmentedControl<V extends string>({
  label,
  hideLabel = false,
  value,
  options,
  onChange,
  size = 'md',
  isReadOnly,
  className,
}: SegmentedControlProps<V>) {
  const labelId = useId();
  const chosen = offered(options, value);
  return (
    <div className={cx(styles.segmented, size === 'sm' && styles.segmentedSmall, className)}>
      <span id={labelId} className={hideLabel ? 'visually-hidden' : styles.label}>
        {label}
      </span>
      <ToggleButtonGroup
        aria-labelledby={labelId}
        aria-readonly={isReadOnly || undefined}
        selectionMode="single"
        disallowEmptySelection
        selectedKeys={chosen ? [chosen.value] : []}
        onSelectionChange={(keys) => {
          if (isReadOnly) return;
          const option = offered(options, [...keys][0]);
          if (option && option.value !== chosen?.value) onChange?.(option.value);
        }}
        className={styles.segments}
      >
        {options.map((option) => (
          <ToggleButton key={option.value} id={option.value} data-value={option.value} className={styles.segment}>
            {option.label}
          </ToggleButton>
        ))}
      </ToggleButtonGroup>
    </div>
  );
}

export type SelectOption<V extends string = string> = ChoiceOption<V> & { color?: string };

export type SelectProps<V extends string> = {
  label: string;
  hideLabel?: boolean;
  value?: V;
  options: readonly SelectOption<V>[];
  onChange?: (value: V) => void;
  isDisabled?: boolean;
  name?: string;
  variant?: 'field' | 'quiet';
  className?: string;
};

function ColorDot({ color }: { color?: string | undefined }) {
  return color ? <span className={styles.dot} style={{ background: color }} aria-hidden="true" /> : null;
}

export function Select<V extends string>({
  label,
  hideLabel = false,
  value,
  options,
  onChange,
  isDisabled,
  name,
  variant = 'field',
  className,
}: SelectProps<V>) {
  return (
    <AriaSelect
      selectedKey={value ?? null}
      onSelectionChange={(key: Key | null) => {
        const option = offered(options, key);
        if (option) onChange?.(option.value);
      }}
      isDisabled={isDisabled}
      name={name}
      className={cx(styles.select, variant === 'quiet' && styles.selectQuiet, className)}
    >
      <Label className={hideLabel ? 'visually-hidden' : styles.label}>{label}</Label>
      <AriaButton className={styles.selectButton}>
        <SelectValue className={styles.selectValue}>
          {({ isPlaceholder }) => {
            const chosen = isPlaceholder ? undefined : offered(options, value);
            return chosen ? (
              <>
                <ColorDot color={chosen.color} />
                {chosen.label}
              </>
            ) : null;
          }}
        </SelectValue>
        <CaretDown size={12} aria-hidden="true" />
      </AriaButton>
      <Popover placement="bottom start" className={styles.popover}>
        <ListBox className={styles.list}>
          {options.map((option) => (
            <ListBoxItem key={option.value} id={option.value} textValue={option.label} className={styles.option}>
              <ColorDot color={option.color} />
              {option.label}
            </ListBoxItem>
          ))}
        </ListBox>
      </Popover>
    </AriaSelect>
  );
}

export type ComboFieldProps = {
  label: string;
  value: string;
  onChange?: (text: string) => void;
  options: readonly ComboOption[];
  onPick?: (id: string) => void;
  placeholder?: string;
  description?: string;
  isReadOnly?: boolean;
  focusOnMount?: boolean;
  maxLength?: number;
  name?: string;
  limit?: number;
  /** Whether the suggestions open when the field gets the focus, or only once something is typed. */
  openOnFocus?: boolean;
  className?: string;
};

export function ComboField({
  label,
  value,
  onChange,
  options,
  onPick,
  placeholder,
  description,
  isReadOnly,
  focusOnMount,
  maxLength,
  name,
  limit = 8,
  openOnFocus = true,
  className,
}: ComboFieldProps) {
  const shown = suggestionsFor(options, value, limit);
  // react-aria writes the picked entry's text into the field; that is the pick, not typing.
  const picking = useRef(false);
  return (
    <ComboBox
      inputValue={value}
      onInputChange={(text) => {
        if (picking.current) {
          picking.current = false;
          return;
        }
        onChange?.(text);
      }}
      selectedKey={null}
      onSelectionChange={(key) => {
        if (key === null) return;
        picking.current = true;
        queueMicrotask(() => {
          picking.current = false;
        });
        onPick?.(String(key));
      }}
      items={shown}
      allowsCustomValue
      menuTrigger={openOnFocus ? 'focus' : 'input'}
      isReadOnly={isReadOnly}
      name={name}
      className={cx(styles.field, className)}
    >
      <Label className={styles.label}>{label}</Label>
      <Input className={styles.input} placeholder={placeholder} maxLength={maxLength} autoFocus={focusOnMount} />
      {description ? (
        <Text slot="description" className={styles.description}>
          {description}
        </Text>
      ) : null}
      <Popover placement="bottom start" isNonModal className={styles.popover}>
        <ListBox className={styles.list}>
          {(option: ComboOption) => (
            <ListBoxItem id={option.id} textValue={option.label} className={styles.option}>
              <ColorDot color={option.color} />
              <span>{option.label}</span>
              {option.hint ? <span className={styles.hint}>{option.hint}</span> : null}
            </ListBoxItem>
          )}
        </ListBox>
      </Popover>
    </ComboBox>
  );
}

export type TextInputProps = {
  label: string;
  value?: string;
  onChange?: (text: string) => void;
  placeholder?: string;
  description?: string;
  errorMessage?: string;
  isRequired?: boolean;
  isReadOnly?: boolean;
  focusOnMount?: boolean;
  maxLength?: number;
  name?: string;
  onFocusChange?: (focused: boolean) => void;
  inputRef?: Ref<HTMLInputElement>;
  type?: 'text' | 'search' | 'url' | 'tel' | 'email' | 'password';
  autoComplete?: string;
  className?: string;
};

export function TextInput({
  label,
  value,
  onChange,
  placeholder,
  description,
  errorMessage,
  isRequired,
  isReadOnly,
  focusOnMount,
  maxLength,
  name,
  onFocusChange,
  inputRef,
  type = 'text',
  autoComplete,
  className,
}: TextInputProps) {
  const own = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (focusOnMount) own.current?.focus();
  }, [focusOnMount]);
  useImperativeHandle(inputRef, () => own.current as HTMLInputElement, []);
  return (
    <TextField
      value={value}
      onChange={onChange}
      isRequired={isRequired}
      isReadOnly={isReadOnly}
      isInvalid={Boolean(errorMessage)}
      maxLength={maxLength}
      name={name}
      onFocusChange={onFocusChange}
      type={type}
      autoComplete={autoComplete}
      className={cx(styles.field, className)}
    >
      <Label className={styles.label}>{label}</Label>
      <Input ref={own} className={styles.input} placeholder={placeholder} />
      {description ? (
        <Text slot="description" className={styles.description}>
          {description}
        </Text>
      ) : null}
      <FieldError className={styles.error}>{errorMessage}</FieldError>
    </TextField>
  );
}
