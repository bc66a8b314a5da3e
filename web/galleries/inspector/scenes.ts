// What the inspector gallery can show: a library toy by type, a placed toy by id, or a design by id.
export interface Scene {
  readonly id: string;
  readonly label: string;
  readonly type?: string;
  readonly toyId?: string;
  readonly designId?: string;
}

export const scenes: readonly Scene[] = [
  { id: 'built-in', label: 'Built-in, no preview yet', type: 'knob' },
  { id: 'preview', label: 'Built-in with its preview', type: 'clicker' },
  { id: 'not-downloaded', label: 'Not downloaded', type: 'orbit-knob' },
  { id: 'downloading', label: 'Downloading', type: 'gear-knob' },
  { id: 'failed', label: 'Download failed', type: 'abacus-dial' },
  { id: 'needs-update', label: 'Needs a newer app', type: 'prism-dial' },
  { id: 'installed', label: 'Downloaded', type: 'brass-knob' },
  { id: 'placed', label: 'Placed toy', toyId: '7' },
  { id: 'design', label: 'Open design', designId: '0123456789abcdef' },
];
