import { describe, expect, it } from 'vitest';
import {
  acceptSnapshot,
  applyLocally,
  applyThumbnailEvent,
  mergeFetchedThumbnails,
  placeholderSnapshot,
  reduceDesktopState,
} from '../../src/native/localState.ts';
import type { DesktopState, EngineCommand, EngineSnapshot, ToyInstance } from '../../src/types/bridge.ts';

const toy = (id: string, extra: Partial<ToyInstance> = {}): ToyInstance => ({
  id,
  type: 'spinner',
  scale: 1,
  volume: 0.6,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [
    { id: 'body', label: 'Body', value: '#112233', default: '#FFFFFF' },
    { id: 'cap', label: 'Cap', value: '#445566', default: '#000000' },
  ],
  options: [
    { id: 'arms', label: 'Arms', kind: 'int', value: 4, default: 3, min: 2, max: 6, group: 'layout' },
    { id: 'spin', label: 'Spin', kind: 'range', value: 0.2, default: 0.5, min: 0, max: 1, step: 0.1, group: 'feel' },
  ],
  presets: [],
  actions: [
    { id: 'glow', label: 'Glow', checked: false },
    { id: 'reset', label: 'Reset' },
  ],
  ...extra,
});

const desk = (extra: Partial<DesktopState> = {}): DesktopState => ({
  toys: [toy('1'), toy('2')],
  master: { enabled: true, volume: 0.5 },
  hidden: false,
  canUndo: false,
  ...extra,
});

const valueOf = (list: readonly { id: string; value: unknown }[] | undefined, id: string) =>
  list?.find((entry) => entry.id === id)?.value;

type ToyCase = [name: string, command: EngineCommand, check: (toy: ToyInstance) => void];

// command, what the changed toy "1" must look like afterwards
const toyCases: ToyCase[] = [
  ['size', { kind: 'size', id: '1', scale: 2 }, (t) => expect(t.scale).toBe(2)],
  ['audio', { kind: 'audio', id: '1', volume: 0.1, sound: false }, (t) => expect([t.volume, t.sound]).toEqual([0.1, false])],
  ['colors with a value and a null', { kind: 'colors', id: '1', colors: { body: '#abcdef', cap: null } }, (t) => {
    expect(valueOf(t.colors, 'body')).toBe('#abcdef');
    expect(valueOf(t.colors, 'cap')).toBe('#000000');
  }],
  ['options with a value and a null', { kind: 'options', id: '1', options: { arms: 6, spin: null } }, (t) => {
    expect(valueOf(t.options, 'arms')).toBe(6);
    expect(valueOf(t.options, 'spin')).toBe(0.5);
  }],
  ['preset', { kind: 'preset', id: '1', options: { arms: 2 }, colors: { cap: '#FF0000' } }, (t) => {
    expect(valueOf(t.options, 'arms')).toBe(2);
    expect(valueOf(t.colors, 'cap')).toBe('#FF0000');
    expect(valueOf(t.colors, 'body')).toBe('#112233');
  }],
  ['orient', { kind: 'orient', id: '1', rotation: [0, 0.7071, 0, 0.7071] }, (t) => expect(t.rotation).toEqual([0, 0.7071, 0, 0.7071])],
  ['visibility', { kind: 'visibility', id: '1', hidden: true }, (t) => expect(t.hidden).toBe(true)],
  ['action with a switch', { kind: 'action', id: '1', action: 'glow' }, (t) => expect(t.actions?.[0]?.checked).toBe(true)],
];

describe('reduceDesktopState', () => {
  it.each(toyCases)('%s changes only the named toy', (_, command, check) => {
    const state = desk();
    const next = reduceDesktopState(state, command);
    expect(next).not.toBe(state);
    check(next.toys[0]!);
    expect(next.toys[1]).toBe(state.toys[1]);
    expect(state).toEqual(desk());
  });

  it('copies only the slots and options it changes', () => {
    const state = desk();
    const colored = reduceDesktopState(state, { kind: 'colors', id: '1', colors: { cap: '#000001' } });
    expect(colored.toys[0]!.colors![0]).toBe(state.toys[0]!.colors![0]);
    expect(colored.toys[0]!.options).toBe(state.toys[0]!.options);
    const optioned = reduceDesktopState(state, { kind: 'options', id: '1', options: { spin: 1 } });
    expect(optioned.toys[0]!.options![0]).toBe(state.toys[0]!.options![0]);
    expect(optioned.toys[0]!.colors).toBe(state.toys[0]!.colors);
  });

  it.each<[string, EngineCommand]>([
    ['a one-shot action', { kind: 'action', id: '1', action: 'reset' }],
    ['an unknown action', { kind: 'action', id: '1', action: 'nope' }],
    ['an empty preset', { kind: 'preset', id: '1', options: {}, colors: {} }],
    ['a colour slot the toy lacks', { kind: 'colors', id: '1', colors: { wing: '#ffffff' } }],
    ['a toy that is not on the desk', { kind: 'size', id: '99', scale: 2 }],
    ['orient of a toy without orientation', { kind: 'orient', id: '3', rotation: [0, 0, 1, 0] }],
    ...['add', 'duplicate', 'remove', 'reveal', 'undo', 'clear', 'preview', 'quit', 'state', 'unknown'].map((kind): [string, EngineCommand] => [
      `kind "${kind}"`,
      { kind, id: '1', type: 'spinner' } as unknown as EngineCommand,
    ]),
  ])('leaves the state untouched for %s', (_, command) => {
    const state = desk({ toys: [toy('1'), toy('3', { rotation: null })] });
    expect(reduceDesktopState(state, command)).toBe(state);
  });

  it.each<[EngineCommand, Partial<DesktopState>]>([
    [{ kind: 'master', enabled: false, volume: 0.25 }, { master: { enabled: false, volume: 0.25 } }],
    [{ kind: 'hide_all', hidden: true }, { hidden: true }],
    [{ kind: 'bump', enabled: false }, { bump: false }],
    [{ kind: 'gravity', enabled: false }, { gravity: false }],
  ])('applies %j to the whole desk', (command, change) => {
    const state = desk();
    const next = reduceDesktopState(state, command);
    expect(next).toEqual({ ...state, ...change });
    expect(next.toys).toBe(state.toys);
  });
});

describe('applyLocally', () => {
  const withPreview = () => desk({ preview: toy('40') });

  it.each(toyCases)('applies %s to the preview toy it names', (_, command, check) => {
    const state = withPreview();
    const next = applyLocally(state, { ...command, id: '40' } as EngineCommand);
    check(next.preview!);
    expect(next.toys).toBe(state.toys);
  });

  it.each<EngineCommand>([
    { kind: 'master', enabled: false, volume: 0 },
    { kind: 'hide_all', hidden: true },
    { kind: 'bump', enabled: false },
    { kind: 'gravity', enabled: true },
    { kind: 'size', id: '1', scale: 2 },
  ])('leaves the preview alone for %j', (command) => {
    const state = withPreview();
    expect(applyLocally(state, command).preview).toBe(state.preview);
  });

  it('works without a preview and with a null one', () => {
    expect(applyLocally(desk(), { kind: 'size', id: '1', scale: 2 }).toys[0]?.scale).toBe(2);
    const state = desk({ preview: null });
    expect(applyLocally(state, { kind: 'size', id: '40', scale: 2 })).toBe(state);
  });
});

describe('acceptSnapshot', () => {
  const held: EngineSnapshot = {
    version: 5,
    status: 'ready',
    state: desk(),
    content: { status: 'ready', toys: [] },
    telemetry: { consent: 'granted', ask: false },
  };

  it.each<[string, unknown, boolean]>([
    ['a higher version', { version: 6, status: 'ready' }, true],
    ['an equal version', { version: 5, status: 'error' }, true],
    ['a lower version', { version: 4, status: 'ready' }, false],
    ['no version', { status: 'ready' }, false],
    ['a non-object', null, false],
  ])('with %s replaces=%s', (_, incoming, replaces) => {
    expect(acceptSnapshot(held, incoming)).toBe(replaces ? incoming : held);
  });

  it('takes the first real snapshot over the placeholder, even at version 0', () => {
    const first = { version: 0, status: 'starting' };
    const accepted = acceptSnapshot(placeholderSnapshot, first);
    expect(accepted).toBe(first);
    expect(accepted).not.toHaveProperty('state');
  });
});

describe('thumbnails', () => {
  const image = 'data:image/png;base64,AAAA';

  it('sets on an image and removes on null or empty', () => {
    let map = applyThumbnailEvent({}, { toyId: '1', image });
    expect(map).toEqual({ 1: image });
    map = applyThumbnailEvent(map, { toyId: '2', image });
    expect(applyThumbnailEvent(map, { toyId: '1', image: null })).toEqual({ 2: image });
    expect(applyThumbnailEvent(map, { toyId: '2', image: '' })).toEqual({ 1: image });
  });

  it('merges a fetched map under entries received by event', () => {
    const held = { 1: 'data:image/png;base64,EVENT' };
    expect(mergeFetchedThumbnails(held, { 1: 'data:image/png;base64,OLD', 2: image })).toEqual({
      1: 'data:image/png;base64,EVENT',
      2: image,
    });
    expect(mergeFetchedThumbnails(held, null)).toBe(held);
  });
});
