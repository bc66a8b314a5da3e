// The page's held copy of the application snapshot and the local application of engine commands,
// which lets controls follow the user's input before the engine's next state arrives.

export const defaultDesktopState = Object.freeze({
  toys: Object.freeze([]),
  master: Object.freeze({ enabled: true, volume: 1 }),
  hidden: false,
  canUndo: false,
});

export const defaultContent = Object.freeze({ status: 'unconfigured', toys: Object.freeze([]) });

// Stands in until the first real snapshot; its version makes any real snapshot replace it.
export const placeholderSnapshot = Object.freeze({
  version: -1,
  status: 'starting',
  state: defaultDesktopState,
  content: defaultContent,
});

const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

// A snapshot replaces the held one whole when its version is at least as high; equal versions
// replace so that a re-fetch can undo a local change (local changes keep the version).
export function acceptSnapshot(held, incoming) {
  if (!isObject(incoming) || typeof incoming.version !== 'number') return held;
  return incoming.version >= held.version ? incoming : held;
}

export function applyThumbnailEvent(thumbnails, event) {
  if (!isObject(event) || typeof event.toyId !== 'string') return thumbnails;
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
export function mergeFetchedThumbnails(thumbnails, fetched) {
  if (!isObject(fetched)) return thumbnails;
  return { ...fetched, ...thumbnails };
}

// Sets the "value" of each entry (colour slot or option) whose id the command names; null means
// back to the entry's default. Entries not named keep their identity, and so does an untouched list.
function assignValues(entries, values) {
  if (!Array.isArray(entries) || !isObject(values)) return entries;
  let changed = false;
  const next = entries.map((entry) => {
    if (!isObject(entry) || !Object.hasOwn(values, entry.id)) return entry;
    changed = true;
    const given = values[entry.id];
    return { ...entry, value: given === null ? entry.default : given };
  });
  return changed ? next : entries;
}

function withList(toy, key, values) {
  const list = assignValues(toy[key], values);
  return list === toy[key] ? toy : { ...toy, [key]: list };
}

function toggleAction(toy, actionId) {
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

const toyRules = {
  size: (toy, c) => ({ ...toy, scale: c.scale }),
  audio: (toy, c) => ({ ...toy, volume: c.volume, sound: c.sound }),
  colors: (toy, c) => withList(toy, 'colors', c.colors),
  options: (toy, c) => withList(toy, 'options', c.options),
  preset: (toy, c) => withList(withList(toy, 'options', c.options), 'colors', c.colors),
  orient: (toy, c) => (toy.rotation === null ? toy : { ...toy, rotation: c.rotation }),
  visibility: (toy, c) => ({ ...toy, hidden: c.hidden }),
  action: (toy, c) => toggleAction(toy, c.action),
};

const stateRules = {
  master: (state, c) => ({ ...state, master: { enabled: c.enabled, volume: c.volume } }),
  hide_all: (state, c) => ({ ...state, hidden: c.hidden }),
  bump: (state, c) => ({ ...state, bump: c.enabled }),
  gravity: (state, c) => ({ ...state, gravity: c.enabled }),
};

export function reduceDesktopState(state, command) {
  if (!isObject(state) || !isObject(command)) return state;
  const stateRule = Object.hasOwn(stateRules, command.kind) ? stateRules[command.kind] : undefined;
  if (stateRule) return stateRule(state, command);
  const toyRule = Object.hasOwn(toyRules, command.kind) ? toyRules[command.kind] : undefined;
  if (!toyRule || !Array.isArray(state.toys)) return state;
  let changed = false;
  const toys = state.toys.map((toy) => {
    if (!isObject(toy) || toy.id !== command.id) return toy;
    const next = toyRule(toy, command);
    if (next !== toy) changed = true;
    return next;
  });
  return changed ? { ...state, toys } : state;
}

// The desk rules, and the same toy rule for the engine's preview toy when the command names it.
export function applyLocally(state, command) {
  const reduced = reduceDesktopState(state, command);
  if (!isObject(state) || !isObject(command)) return reduced;
  const preview = state.preview;
  if (!isObject(preview) || !Object.hasOwn(command, 'id') || command.id !== preview.id) {
    return reduced;
  }
  const nextPreview = reduceDesktopState({ toys: [preview] }, command).toys[0];
  return nextPreview === preview ? reduced : { ...reduced, preview: nextPreview };
}
