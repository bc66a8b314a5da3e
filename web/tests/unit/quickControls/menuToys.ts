// Desk toys and snapshots for the quick-controls window's tests.
export const menuToy = (extra: Record<string, unknown> = {}) => ({
  id: '7',
  type: 'clicker',
  scale: 1,
  volume: 0.8,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  actions: [],
  options: [],
  colors: [],
  presets: [],
  ...extra,
});

export const turned = [0, 0.3826834, 0, 0.9238795];

export const action = (id: string, extra: Record<string, unknown> = {}) => ({ id, label: id.toUpperCase(), ...extra });

export const snapshotOf = (toys: unknown[], version = 3, content: unknown[] = []) => ({
  version,
  status: 'ready',
  error: null,
  state: { toys, master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
  content: { status: 'ready', toys: content },
});
