// The page's held copy of the application snapshot and the local application of engine commands,
// which lets controls follow the user's input before the engine's next state arrives.
import type {
  ContentSnapshot,
  DesktopState,
  EngineCommand,
  EngineSnapshot,
  ThumbnailMap,
  ToyInstance,
} from '../types/bridge.ts';

export const defaultDesktopState: DesktopState = Object.freeze({
  toys: Object.freeze([]),
  master: Object.freeze({ enabled: true, volume: 1 }),
  hidden: false,
  canUndo: false,
});

export const defaultContent: ContentSnapshot = Object.freeze({
  status: 'unconfigured',
  toys: Object.freeze([]),
});

// Stands in until the first real snapshot; its version makes any real snapshot replace it.
export const placeholderSnapshot: EngineSnapshot = Object.freeze({
  version: -1,
  status: 'starting',
  state: defaultDesktopState,
  content: defaultContent,
});

type Entries = Record<string, unknown>;

// Does not narrow: the engine's values are typed, but any of them may come malformed.
const isObject = (value: unknown): boolean =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isEntries = (value: unknown): value is Entries => isObject(value);

// A snapshot replaces the held one whole when its version is at least as high; equal versions
// replace so that a re-fetch can undo a local change (local changes keep the version).
export function acceptSnapshot(held: EngineSnapshot, incoming: unknown): EngineSnapshot {
  if (!isEntries(incoming) || typeof incoming.version !== 'number') return held;
  return incoming.version >= held.version ? (incoming as unknown as EngineSnapshot) : held;
}

export function applyThumbnailEvent(thumbnails: ThumbnailMap, event: unknown): ThumbnailMap {
  if (!isEntries(event) || typeof event.toyId !== 'string') return thumbnails;
  const { toyId, image } = event;
  if (typeof image === 'string' && image !== '') {
    return thumbnails[toyId] === image ? thumbnails : { ...thumbnails, [toyId]: image };
  }
  if (!Object.hasOwn(thumbnails, toyId)) return thumbnails;
  const rest = { ...thumbnails };
  delete rest[toyId];
  return rest;
}

// The fetched map goes under the held one: entries already received by event win.
export function mergeFetchedThumbnails(thumbnails: ThumbnailMap, fetched: unknown): ThumbnailMap {
  if (!isObject(fetched)) return thumbnails;
  return { ...(fetched as ThumbnailMap), ...thumbnails };
}

// Sets the "value" of each entry (colour slot or option) whose id the command names; null means
// back to the entry's default. Entries not named keep their identity, and so does an untouched list.
function assignValues<T>(entries: readonly T[] | undefined, values: unknown): readonly T[] | undefined {
  if (!Array.isArray(entries) || !isEntries(values)) return entries;
  let changed = false;
  const next = entries.map((entry) => {
    if (!isEntries(entry) || typeof entry.id !== 'string' || !Object.hasOwn(values, entry.id)) {
      return entry;
    }
    changed = true;
    const given = values[entry.id];
    return { ...entry, value: given === null ? entry.default : given } as T;
  });
  return changed ? next : entries;
}

function withList(toy: ToyInstance, key: 'colors' | 'options', values: unknown): ToyInstance {
  const list = assignValues<unknown>(toy[key], values);
  return list === toy[key] ? toy : { ...toy, [key]: list };
}

function toggleAction(toy: ToyInstance, actionId: string): ToyInstance {
  if (!Array.isArray(toy.actions)) return toy;
  let changed = false;
  const actions = toy.actions.map((action) => {
    if (!isObject(action) || action.id !== actionId || typeof action.checked !== 'boolean') {
      return action;
    }
    changed = true;
    return { ...action, checked: !action.checked };
  });
  return changed ? { ...toy, actions } : toy;
}

type CommandOf<K extends EngineCommand['kind']> = Extract<EngineCommand, { kind: K }>;
type ToyRules = {
  [K in EngineCommand['kind']]?: (toy: ToyInstance, command: CommandOf<K>) => ToyInstance;
};
type StateRules = {
  [K in EngineCommand['kind']]?: (state: DesktopState, command: CommandOf<K>) => DesktopState;
};

const toyRules: ToyRules = {
  size: (toy, c) => ({ ...toy, scale: c.scale }),
  audio: (toy, c) => ({ ...toy, volume: c.volume, sound: c.sound }),
  colors: (toy, c) => withList(toy, 'colors', c.colors),
  options: (toy, c) => withList(toy, 'options', c.options),
  preset: (toy, c) => withList(withList(toy, 'options', c.options), 'colors', c.colors),
  orient: (toy, c) => (toy.rotation === null ? toy : { ...toy, rotation: c.rotation }),
  visibility: (toy, c) => ({ ...toy, hidden: c.hidden }),
  action: (toy, c) => toggleAction(toy, c.action),
};

const stateRules: StateRules = {
  master: (state, c) => ({ ...state, master: { enabled: c.enabled, volume: c.volume } }),
  hide_all: (state, c) => ({ ...state, hidden: c.hidden }),
  bump: (state, c) => ({ ...state, bump: c.enabled }),
  gravity: (state, c) => ({ ...state, gravity: c.enabled }),
};

// A rule of the table for the command's kind; the table's key is that kind, so the rule takes
// exactly that command.
function ruleFor<R>(rules: Partial<Record<string, R>>, kind: unknown): R | undefined {
  return typeof kind === 'string' && Object.hasOwn(rules, kind) ? rules[kind] : undefined;
}

export function reduceDesktopState(state: DesktopState, command: EngineCommand): DesktopState {
  if (!isObject(state) || !isObject(command)) return state;
  type AnyStateRule = (state: DesktopState, command: EngineCommand) => DesktopState;
  type AnyToyRule = (toy: ToyInstance, command: EngineCommand) => ToyInstance;
  const stateRule = ruleFor<AnyStateRule>(stateRules as Record<string, AnyStateRule>, command.kind);
  if (stateRule) return stateRule(state, command);
  const toyRule = ruleFor<AnyToyRule>(toyRules as Record<string, AnyToyRule>, command.kind);
  if (!toyRule || !Array.isArray(state.toys)) return state;
  let changed = false;
  const toys = state.toys.map((toy) => {
    if (!isObject(toy) || !('id' in command) || toy.id !== command.id) return toy;
    const next = toyRule(toy, command);
    if (next !== toy) changed = true;
    return next;
  });
  return changed ? { ...state, toys } : state;
}

// The desk rules, and the same toy rule for the engine's preview toy when the command names it.
export function applyLocally(state: DesktopState, command: EngineCommand): DesktopState {
  const reduced = reduceDesktopState(state, command);
  if (!isObject(state) || !isObject(command)) return reduced;
  const preview = state.preview;
  if (!preview || !isObject(preview) || !('id' in command) || command.id !== preview.id) {
    return reduced;
  }
  const alone: DesktopState = { ...state, toys: [preview] };
  const nextPreview = reduceDesktopState(alone, command).toys[0];
  return nextPreview === preview ? reduced : { ...reduced, preview: nextPreview };
}
