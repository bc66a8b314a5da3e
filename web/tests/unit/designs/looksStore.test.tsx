import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { looksStorageKey, readStoredLooks, type LooksStorage } from '../../../src/features/designs/storedLooks.ts';
import { useLooksStore } from '../../../src/features/designs/useLooksStore.ts';
import type { Look } from '../../../src/types/bridge.ts';

const look: Look = { options: { keys: 4 }, colors: { body: '#ff0000' }, rotation: [0, 0, 0, 1] };
const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==';
const pngStart = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUg';
const pngOfLength = (length: number) => pngStart + 'A'.repeat(length - pngStart.length);
const webp = 'data:image/webp;base64,UklGRiQAAABXRUJQ';

function memoryStorage(text: string | null): LooksStorage & { written: string[] } {
  const written: string[] = [];
  let held = text;
  return {
    written,
    getItem: (key) => (key === looksStorageKey ? held : null),
    setItem: (key, value) => {
      if (key === looksStorageKey) held = value;
      written.push(value);
    },
  };
}

const throwing = (message: string): LooksStorage => ({
  getItem: () => {
    throw new Error(message);
  },
  setItem: () => {
    throw new Error(message);
  },
});

describe('reading the stored looks', () => {
  it.each([
    ['no storage at all', null, {}],
    ['storage that refuses to be read', throwing('SecurityError'), {}],
    ['a missing key', memoryStorage(null), {}],
    ['text that is not JSON', memoryStorage('{"spinner": '), {}],
    ['a JSON array', memoryStorage(JSON.stringify([{ look }])), {}],
    ['a JSON number', memoryStorage('42'), {}],
    ['JSON null', memoryStorage('null'), {}],
    ['a valid entry with a PNG', memoryStorage(JSON.stringify({ knob: { look, image: png } })), { knob: { look, image: png } }],
    ['a valid entry with a WebP, no image on another', memoryStorage(JSON.stringify({ knob: { look, image: webp }, popit: { look } })), { knob: { look, image: webp }, popit: { look } }],
    [
      'entries failing the look rule are dropped, the rest kept',
      memoryStorage(
        JSON.stringify({
          spinner: { look: { ...look, extra: 1 } },
          clicker: { look: { ...look, options: { keys: null } } },
          knob: { look: { options: {}, colors: {} } },
          toggle: 'not an entry',
          popit: { look },
        }),
      ),
      { popit: { look } },
    ],
    [
      'entries failing the image rule are dropped',
      memoryStorage(
        JSON.stringify({
          spinner: { look, image: 'data:image/jpeg;base64,/9j/4AAQ' },
          clicker: { look, image: `${png}===` },
          knob: { look, image: pngOfLength(270_001) },
          toggle: { look, image: null },
          popit: { look, image: pngOfLength(270_000) },
        }),
      ),
      { popit: { look, image: pngOfLength(270_000) } },
    ],
  ])('%s', (_case, storage, expected) => {
    expect(readStoredLooks(storage)).toEqual(expected);
  });
});

describe('changing the stored looks', () => {
  it('writes the whole map back, look before image, and removes a type given none', () => {
    const storage = memoryStorage(JSON.stringify({ popit: { look } }));
    const { result } = renderHook(() => useLooksStore(storage));
    act(() => result.current.setLook('knob', { look, image: png }));
    expect(storage.written.at(-1)).toBe(JSON.stringify({ popit: { look }, knob: { look, image: png } }));
    act(() => result.current.setLook('popit', null));
    expect(result.current.looks).toEqual({ knob: { look, image: png } });
    expect(JSON.parse(storage.written.at(-1) ?? '')).toEqual({ knob: { look, image: png } });
  });

  it('writes nothing when the entry is the one already held', () => {
    const storage = memoryStorage(JSON.stringify({ popit: { look, image: png } }));
    const { result } = renderHook(() => useLooksStore(storage));
    const before = result.current.looks;
    act(() => result.current.setLook('popit', { look, image: png }));
    act(() => result.current.setLook('knob', null));
    expect(storage.written).toEqual([]);
    expect(result.current.looks).toBe(before);
  });

  it('keeps the change for the page when the write fails', () => {
    const { result } = renderHook(() => useLooksStore(throwing('QuotaExceededError')));
    act(() => result.current.setLook('knob', { look }));
    expect(result.current.looks).toEqual({ knob: { look } });
  });
});
