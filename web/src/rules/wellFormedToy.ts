// A toy as the controls may read it. The engine's state is published unchanged, so a toy can
// arrive with "colors", "options", "presets" or "actions" missing or of the wrong shape, or with a
// rotation that is no rotation. The readers of a toy's parts go through this, so such a toy shows
// with empty lists (and no orientation control) instead of stopping the page's script.
import type {
  ColorSlot,
  ColorText,
  OptionChoice,
  OptionValue,
  Rotation,
  ToyAction,
  ToyInstance,
  ToyOption,
  ToyPreset,
} from '../types/bridge.ts';
import { isRotation } from './rotation.ts';
import { isPlainObject } from './values.ts';

export interface WellFormedPreset extends ToyPreset {
  readonly options: Readonly<Record<string, OptionValue>>;
  readonly colors: Readonly<Record<string, ColorText>>;
}

export interface WellFormedToy extends ToyInstance {
  readonly rotation: Rotation | null;
  readonly colors: readonly ColorSlot[];
  readonly options: readonly ToyOption[];
  readonly presets: readonly WellFormedPreset[];
  readonly actions: readonly ToyAction[];
}

type Fields = Record<string, unknown>;

const colorText = /^#[0-9a-f]{6}$/i;

const isColor = (value: unknown): value is ColorText => typeof value === 'string' && colorText.test(value);
const isOptionValue = (value: unknown): value is OptionValue =>
  (typeof value === 'number' && Number.isFinite(value)) || typeof value === 'string';
const isNumberKind = (kind: unknown) => kind === 'range' || kind === 'int';
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback);
const record = (value: unknown): Fields | null => (isPlainObject(value) ? (value as Fields) : null);

// The entries of a list that read as well formed; nothing for a value that is not a list.
function kept<T>(value: unknown, read: (fields: Fields) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const fields = record(entry);
    const result = fields && typeof fields.id === 'string' ? read(fields) : null;
    return result === null ? [] : [result];
  });
}

function entriesWhere<T>(value: unknown, keep: (entry: unknown) => entry is T): Record<string, T> {
  const fields = record(value);
  if (!fields) return {};
  return Object.fromEntries(Object.entries(fields).filter(([, entry]) => keep(entry))) as Record<string, T>;
}

const numberField = (fields: Fields, key: string) => {
  const value = fields[key];
  return typeof value === 'number' && Number.isFinite(value) ? { [key]: value } : {};
};

function wellFormedSlot(fields: Fields): ColorSlot | null {
  if (!isColor(fields.value)) return null;
  const id = fields.id as string;
  return {
    id,
    label: textOr(fields.label, id),
    value: fields.value,
    default: isColor(fields.default) ? fields.default : fields.value,
  };
}

function wellFormedOption(fields: Fields): ToyOption | null {
  const { value, kind } = fields;
  if (!isOptionValue(value) || (isNumberKind(kind) && typeof value !== 'number')) return null;
  const id = fields.id as string;
  const sameType = isOptionValue(fields.default) && typeof fields.default === typeof value;
  const step = typeof fields.step === 'number' && fields.step > 0 ? numberField(fields, 'step') : {};
  const choices: OptionChoice[] = kept(fields.choices, (choice) => ({
    id: choice.id as string,
    label: textOr(choice.label, choice.id as string),
  }));
  return {
    id,
    label: textOr(fields.label, id),
    kind: textOr(kind, 'choice'),
    value,
    default: sameType ? (fields.default as OptionValue) : value,
    ...(fields.group === 'layout' || fields.group === 'feel' ? { group: fields.group } : {}),
    ...numberField(fields, 'min'),
    ...numberField(fields, 'max'),
    ...step,
    ...(typeof fields.unit === 'string' ? { unit: fields.unit } : {}),
    ...(Array.isArray(fields.choices) || !isNumberKind(kind) ? { choices } : {}),
  };
}

function wellFormedPreset(fields: Fields): WellFormedPreset {
  const id = fields.id as string;
  return {
    id,
    label: textOr(fields.label, id),
    options: entriesWhere(fields.options, isOptionValue),
    colors: entriesWhere(fields.colors, isColor),
  };
}

function wellFormedAction(fields: Fields): ToyAction {
  const id = fields.id as string;
  return {
    id,
    label: textOr(fields.label, id),
    ...(typeof fields.checked === 'boolean' ? { checked: fields.checked } : {}),
  };
}

/** The option list with every entry the controls cannot show left out. */
export const wellFormedOptions = (value: unknown): ToyOption[] => kept(value, wellFormedOption);

/**
 * The toy with its colour slots, options, presets and actions as well-formed lists (entries that
 * cannot be shown left out, missing labels and defaults filled in) and a rotation that is a
 * rotation or null; null for a value that is not a toy at all.
 */
export function wellFormedToy(value: unknown): WellFormedToy | null {
  const fields = record(value);
  if (!fields || typeof fields.id !== 'string') return null;
  return {
    ...(fields as unknown as ToyInstance),
    colors: kept(fields.colors, wellFormedSlot),
    options: wellFormedOptions(fields.options),
    presets: kept(fields.presets, wellFormedPreset),
    actions: kept(fields.actions, wellFormedAction),
    rotation: isRotation(fields.rotation) ? (fields.rotation as unknown as Rotation) : null,
  };
}
