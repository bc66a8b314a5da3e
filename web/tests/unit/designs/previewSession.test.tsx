import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { designSaveDelayMs, usePreviewSession, type PreviewSessionInput } from '../../../src/features/designs/usePreviewSession.ts';
import { createClient } from '../../../src/native/client.ts';
import { ShellConnection } from '../../../src/native/ShellConnection.ts';
import type { ContentListEntry, DesignRecord, ToyInstance } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';
import { createRecordingBridge } from '../support/recordingBridge.ts';

const knob: LibraryDefinition = {
  id: 'knob',
  type: 'knob',
  behavior: 'knob',
  name: 'Knob',
  subtitle: 'Turn & click',
  description: 'Turn it.',
  source: 'bundled',
  familyId: 'knobs',
  categoryId: 'spin-turn',
  aliases: [],
  intentIds: [],
  descriptorIds: [],
  image: 'knob.png',
  presetImages: {},
};

const downloadable = (installed: boolean): LibraryDefinition => ({
  ...knob,
  id: 'brass-knob',
  type: 'brass-knob',
  source: 'downloadable',
  download: { id: 'brass-knob', installed } as ContentListEntry,
});

function previewToy(type: string, detents = 24, color = '#111111', id = 'p1'): ToyInstance {
  return {
    id,
    type,
    scale: 1,
    volume: 1,
    sound: true,
    hidden: false,
    rotation: [0, 0, 0, 1],
    colors: [{ id: 'body', label: 'Body', value: color, default: '#111111' }],
    options: [{ id: 'detents', label: 'Detents', kind: 'int', value: detents, default: 24 }],
  };
}

const designLook = { options: { detents: 12 }, colors: {}, rotation: [0, 0, 0, 1] as const };
const design = (id: string, scale: number): DesignRecord => ({
  id,
  name: `Design ${id}`,
  type: 'knob',
  scale,
  look: designLook,
  summary: ['12 detents'],
});

type HarnessProps = Omit<PreviewSessionInput, 'scale' | 'onDesignScale' | 'command' | 'designAction'>;

let bridge: ReturnType<typeof createRecordingBridge>;
let connection: ShellConnection;

// The toy box's part: the pending scale, which the shown design's scale replaces.
function useToyBox(props: HarnessProps) {
  const [scale, setScale] = useState(1);
  const session = usePreviewSession({
    ...props,
    scale,
    onDesignScale: setScale,
    command: connection.command,
    designAction: connection.designAction,
  });
  return { session, scale, setScale };
}

const invoked = (name: string) =>
  bridge.calls.filter(([op, command]) => op === 'invoke' && command === name).map(([, , args]) => args);

const base: HarnessProps = {
  ready: true,
  view: 'library',
  definition: knob,
  design: null,
  enginePreview: null,
  thumbnails: {},
};

function start(props: Partial<HarnessProps> = {}) {
  return renderHook((p: HarnessProps) => useToyBox(p), { initialProps: { ...base, ...props } });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  localStorage.clear();
  bridge = createRecordingBridge({ engine_command: { ok: true }, designs_update: { ok: true } });
  window.twirlo = createClient(bridge);
  connection = new ShellConnection(window.twirlo);
});

afterEach(() => {
  delete window.twirlo;
  vi.useRealTimers();
});

describe('preview requests', () => {
  it('asks for playable definitions only, and again once a download is installed', () => {
    const { rerender } = start({ definition: downloadable(false) });
    expect(invoked('engine_command')).toEqual([]);
    rerender({ ...base, definition: downloadable(true) });
    expect(invoked('engine_command')).toEqual([{ command: { kind: 'preview', type: 'brass-knob' } }]);
  });

  it('sends the stored look of the type, and the open design look before it', () => {
    localStorage.setItem('tumblora.looks', JSON.stringify({ knob: { look: { options: { detents: 6 }, colors: {}, rotation: [0, 0, 0, 1] } } }));
    const { rerender } = start();
    rerender({ ...base, view: 'designs', design: design('d1', 1) });
    expect(invoked('engine_command')).toEqual([
      { command: { kind: 'preview', type: 'knob', look: { options: { detents: 6 }, colors: {}, rotation: [0, 0, 0, 1] } } },
      { command: { kind: 'preview', type: 'knob', look: designLook } },
    ]);
  });

  it('sends nothing while the engine is not ready or outside the library without a design', () => {
    const { rerender } = start({ ready: false });
    rerender({ ...base, view: 'desktop' });
    expect(invoked('engine_command')).toEqual([]);
  });
});

describe('look memory in the library', () => {
  it('stores a customised preview with its thumbnail, keeps the old image without one, and forgets defaults', () => {
    const { rerender, result } = start({ enginePreview: previewToy('knob', 12), thumbnails: { p1: 'data:image/png;base64,iVBORw0KGgoA' } });
    expect(result.current.session.looks.knob).toEqual({
      look: { options: { detents: 12 }, colors: {}, rotation: [0, 0, 0, 1] },
      image: 'data:image/png;base64,iVBORw0KGgoA',
    });
    rerender({ ...base, enginePreview: previewToy('knob', 12, '#FF0000', 'p2') });
    expect(result.current.session.looks.knob).toEqual({
      look: { options: { detents: 12 }, colors: { body: '#ff0000' }, rotation: [0, 0, 0, 1] },
      image: 'data:image/png;base64,iVBORw0KGgoA',
    });
    expect(result.current.session.withLook(knob).image).toBe('data:image/png;base64,iVBORw0KGgoA');
    rerender({ ...base, enginePreview: previewToy('knob') });
    expect(result.current.session.looks).toEqual({});
    expect(localStorage.getItem('tumblora.looks')).toBe('{}');
  });

  it('does not take a design look as the type look when the library opens on that preview', () => {
    const wearingDesign = previewToy('knob', 12);
    const { rerender, result } = start({ view: 'designs', design: design('d1', 1), enginePreview: wearingDesign });
    rerender({ ...base, enginePreview: wearingDesign });
    expect(result.current.session.looks).toEqual({});
    rerender({ ...base, enginePreview: previewToy('knob', 7) });
    expect(Object.keys(result.current.session.looks)).toEqual(['knob']);
  });
});

describe('saving an edited open design', () => {
  const inDesigns = (shown: DesignRecord, preview: ToyInstance, thumbnails = {}): HarnessProps => ({
    ...base,
    view: 'designs',
    design: shown,
    enginePreview: preview,
    thumbnails,
  });

  it('saves once, 300 ms after the last change, with the scale of the design shown by default', () => {
    const shown = design('d1', 1.5);
    const { rerender, result } = start(inDesigns(shown, previewToy('knob', 12)));
    expect(result.current.scale).toBe(1.5);
    act(() => result.current.session.edit());
    rerender(inDesigns(shown, previewToy('knob', 10)));
    act(() => vi.advanceTimersByTime(200));
    rerender(inDesigns(shown, previewToy('knob', 8)));
    act(() => vi.advanceTimersByTime(200));
    rerender(inDesigns(shown, previewToy('knob', 8), { p1: 'data:image/png;base64,iVBORw0KGgoB' }));
    act(() => vi.advanceTimersByTime(designSaveDelayMs - 1));
    expect(invoked('designs_update')).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(invoked('designs_update')).toEqual([{ id: 'd1', toyId: 'p1', scale: 1.5 }]);
    act(() => vi.advanceTimersByTime(1000));
    expect(invoked('designs_update')).toHaveLength(1);
  });

  it('saves with the size the user set after opening the design', () => {
    const shown = design('d1', 1.5);
    const { result } = start(inDesigns(shown, previewToy('knob', 12)));
    act(() => {
      result.current.session.edit();
      result.current.setScale(2);
    });
    act(() => vi.advanceTimersByTime(designSaveDelayMs));
    expect(invoked('designs_update')).toEqual([{ id: 'd1', toyId: 'p1', scale: 2 }]);
  });

  it('flushes a pending save at once when another design opens, before asking for its preview', () => {
    const first = design('d1', 1.5);
    const second = { ...design('d2', 0.75), look: { ...designLook, options: { detents: 4 } } };
    const { rerender, result } = start(inDesigns(first, previewToy('knob', 12)));
    act(() => result.current.session.edit());
    rerender(inDesigns(first, previewToy('knob', 10)));
    act(() => vi.advanceTimersByTime(100));
    bridge.calls.length = 0;
    rerender(inDesigns(second, previewToy('knob', 10)));
    expect(bridge.commands()).toEqual(['designs_update', 'engine_command']);
    expect(invoked('designs_update')).toEqual([{ id: 'd1', toyId: 'p1', scale: 1.5 }]);
    expect(invoked('engine_command')).toEqual([{ command: { kind: 'preview', type: 'knob', look: second.look } }]);
    expect(result.current.scale).toBe(0.75);
    act(() => vi.advanceTimersByTime(1000));
    rerender(inDesigns(second, previewToy('knob', 4)));
    act(() => vi.advanceTimersByTime(1000));
    expect(invoked('designs_update')).toHaveLength(1);
  });

  it('never saves a design that was opened but not edited', () => {
    const shown = design('d1', 1);
    const { rerender } = start(inDesigns(shown, previewToy('knob', 12)));
    rerender(inDesigns(shown, previewToy('knob', 11)));
    rerender(inDesigns(shown, previewToy('knob', 10)));
    act(() => vi.advanceTimersByTime(1000));
    rerender({ ...base, view: 'library', enginePreview: previewToy('knob', 10) });
    expect(invoked('designs_update')).toEqual([]);
  });

  it('stores a pending change when the Your Designs view is left', () => {
    const shown = design('d1', 1);
    const { rerender, result } = start(inDesigns(shown, previewToy('knob', 12)));
    act(() => result.current.session.edit());
    rerender(inDesigns(shown, previewToy('knob', 9)));
    rerender({ ...base, view: 'desktop', enginePreview: previewToy('knob', 9) });
    expect(invoked('designs_update')).toEqual([{ id: 'd1', toyId: 'p1', scale: 1 }]);
    act(() => vi.advanceTimersByTime(1000));
    expect(invoked('designs_update')).toHaveLength(1);
  });
});
