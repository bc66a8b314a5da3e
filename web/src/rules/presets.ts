// Presets and palettes: which one a toy's current values select, and the "preset" command that
// choosing one sends. The engine's state is published unchanged, so a toy's lists or a preset's
// maps may be missing or malformed: such a part counts as empty.
import type {
  ColorChanges,
  ColorSlot,
  EngineCommand,
  OptionChanges,
  ToyInstance,
  ToyOption,
  ToyPreset,
} from '../types/bridge.ts';
import { isPlainObject, type PlainObject } from './values.ts';

/** A style preset names at least one option; every other preset is a palette. */
export type PresetKind = 'style' | 'palette';

/** What a choice list selects: "original" (the toy's defaults), a preset's id, or none (null). */
export type PresetSelection = string | null;

type PresetCommand = Extract<EngineCommand, { kind: 'preset' }>;

const hasId = (entry: unknown): entry is PlainObject & { id: string } =>
  isPlainObject(entry) && typeof entry.id === 'string';

function listOf<T>(value: unknown): readonly T[] {
  return Array.isArray(value) ? (value.filter(hasId) as unknown as T[]) : [];
}

const slotsOf = (toy: ToyInstance): readonly ColorSlot[] => listOf<ColorSlot>(toy?.colors);
const optionsOf = (toy: ToyInstance): readonly ToyOption[] => listOf<ToyOption>(toy?.options);
const presetsOf = (toy: ToyInstance): readonly ToyPreset[] => listOf<ToyPreset>(toy?.presets);
const mapOf = (value: unknown): PlainObject => (isPlainObject(value) ? value : {});
const presetOptions = (preset: ToyPreset | null | undefined): PlainObject => mapOf(preset?.options);
const presetColors = (preset: ToyPreset | null | undefined): PlainObject => mapOf(preset?.colors);

export function presetKind(preset: ToyPreset): PresetKind {
  return Object.keys(presetOptions(preset)).length > 0 ? 'style' : 'palette';
}

/** The toy's presets of that kind, in the toy's order. */
export function presetsOfKind(toy: ToyInstance, kind: PresetKind): ToyPreset[] {
  return presetsOf(toy).filter((preset) => presetKind(preset) === kind);
}

/** Equal colour texts, ignoring letter case. */
export function sameColor(a: unknown, b: unknown): boolean {
  return typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();
}

export function colorsAtDefault(toy: ToyInstance): boolean {
  return slotsOf(toy).every((slot) => sameColor(slot.value, slot.default));
}

/** Strict equality: the number 1 differs from the text "1". */
export function optionsAtDefault(toy: ToyInstance): boolean {
  return optionsOf(toy).every((option) => option.value === option.default);
}

// Every slot shows the preset's colour for it or, where the preset names none, its default.
function showsColorsOf(toy: ToyInstance, preset: ToyPreset): boolean {
  const colors = presetColors(preset);
  return slotsOf(toy).every((slot) =>
    sameColor(slot.value, Object.hasOwn(colors, slot.id) ? colors[slot.id] : slot.default),
  );
}

function matchesOptions(toy: ToyInstance, preset: ToyPreset): boolean {
  const options = optionsOf(toy);
  return Object.entries(presetOptions(preset)).every(([id, value]) => {
    const option = options.find((entry) => entry.id === id);
    return option !== undefined && option.value === value;
  });
}

/** "original", the id of the first preset of that kind the toy's values match, or null. */
export function selectedPreset(toy: ToyInstance, kind: PresetKind): PresetSelection {
  if (kind === 'style') {
    if (optionsAtDefault(toy)) return 'original';
    return presetsOfKind(toy, 'style').find((preset) => matchesOptions(toy, preset))?.id ?? null;
  }
  if (colorsAtDefault(toy)) return 'original';
  return presetsOfKind(toy, 'palette').find((preset) => showsColorsOf(toy, preset))?.id ?? null;
}

/** Every slot of the toy mapped to the preset's colour for it, or null (back to the default). */
export function slotColors(toy: ToyInstance, preset?: ToyPreset | null): Record<string, string | null> {
  const colors = presetColors(preset);
  const result: Record<string, string | null> = {};
  for (const slot of slotsOf(toy)) {
    const color = Object.hasOwn(colors, slot.id) ? colors[slot.id] : null;
    result[slot.id] = typeof color === 'string' ? color : null;
  }
  return result;
}

// A style's colours are still shown while every slot holds exactly what that style set.
function matchedStyleColorsShown(toy: ToyInstance): boolean {
  const id = selectedPreset(toy, 'style');
  if (id === null || id === 'original') return false;
  const style = presetsOfKind(toy, 'style').find((preset) => preset.id === id);
  if (!style || Object.keys(presetColors(style)).length === 0) return false;
  return showsColorsOf(toy, style);
}

const optionChanges = (preset: ToyPreset): OptionChanges => presetOptions(preset) as OptionChanges;

/**
 * The command that choosing a preset (or "original" when none is given) in the list of that kind
 * sends. A style's colours never outlive it, unless the user changed them by hand since.
 */
export function presetCommand(
  toy: ToyInstance,
  preset: ToyPreset | null | undefined,
  kind: PresetKind,
): PresetCommand {
  const command = (options: OptionChanges, colors: ColorChanges): PresetCommand => ({
    kind: 'preset',
    id: toy?.id,
    options,
    colors,
  });
  const resetIfStyleShown = (): ColorChanges => (matchedStyleColorsShown(toy) ? slotColors(toy) : {});

  if (!preset) {
    if (kind === 'palette') return command({}, slotColors(toy));
    const options: Record<string, null> = {};
    for (const option of optionsOf(toy)) options[option.id] = null;
    return command(options, resetIfStyleShown());
  }
  const style = presetKind(preset) === 'style';
  if (Object.keys(presetColors(preset)).length > 0) {
    return command(style ? optionChanges(preset) : {}, slotColors(toy, preset));
  }
  if (style) return command(optionChanges(preset), resetIfStyleShown());
  return command({}, {});
}
