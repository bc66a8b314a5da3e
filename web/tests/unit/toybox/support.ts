// A real connection over a recording bridge, for the toy box's hooks and view.
import { act } from '@testing-library/react';
import { createClient } from '../../../src/native/client.ts';
import { ShellConnection } from '../../../src/native/ShellConnection.ts';
import type { ContentListEntry, EngineSnapshot, ToyInstance } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';
import { type Answers, createRecordingBridge } from '../support/recordingBridge.ts';

export const flush = () => act(async () => {});

export function deskToy(id: string, type = 'spinner', extra: Partial<ToyInstance> = {}): ToyInstance {
  return { id, type, scale: 1, volume: 1, sound: true, hidden: false, rotation: [0, 0, 0, 1], colors: [], options: [], ...extra };
}

export function snapshot(extra: Partial<EngineSnapshot> = {}): EngineSnapshot {
  return {
    version: 3,
    status: 'ready',
    error: null,
    state: { toys: [], master: { enabled: true, volume: 0.5 }, hidden: false, canUndo: false },
    content: { status: 'ready', toys: [] },
    telemetry: { consent: 'granted', ask: false },
    update: { phase: 'idle', supported: true },
    appVersion: '0.3.5',
    welcome: false,
    ...extra,
  };
}

export function installBridge(answers: Answers) {
  const bridge = createRecordingBridge({
    engine_snapshot: snapshot(),
    engine_thumbnails: {},
    designs_list: [],
    ...answers,
  });
  window.twirlo = createClient(bridge);
  return bridge;
}

export async function connected(answers: Answers) {
  const bridge = installBridge(answers);
  const connection = new ShellConnection(window.twirlo);
  connection.start();
  await flush();
  return { bridge, connection };
}

/** The engine commands sent, in order. */
export const engineCommands = (bridge: ReturnType<typeof installBridge>) =>
  bridge.calls.filter(([, name]) => name === 'engine_command').map(([, , args]) => (args as { command: unknown }).command);

export function downloadEntry(id: string, extra: Partial<ContentListEntry> = {}): ContentListEntry {
  const file = (n: string) => ({ path: `files/${n.repeat(64)}.png`, sha256: n.repeat(64), bytes: 10 });
  return {
    id,
    behavior: 'spinner',
    family: 'spinners',
    name: 'Gear Spinner',
    subtitle: 'Spins with teeth',
    description: 'A spinner with gear teeth.',
    version: 1,
    files: { model: { ...file('a'), path: `files/${'a'.repeat(64)}.glb` }, preview: file('b'), presets: {} },
    image: '',
    presetImages: {},
    bytes: 30,
    installed: false,
    supported: true,
    progress: 0,
    phase: 'available',
    ...extra,
  };
}

export const spinnerDefinition = (extra: Partial<LibraryDefinition> = {}): LibraryDefinition => ({
  id: 'spinner',
  type: 'spinner',
  behavior: 'spinner',
  name: 'Spinner',
  subtitle: 'Flick it',
  description: 'Spins.',
  source: 'bundled',
  familyId: 'spinners',
  categoryId: 'spin-turn',
  aliases: [],
  intentIds: [],
  descriptorIds: [],
  image: '',
  presetImages: {},
  ...extra,
});
