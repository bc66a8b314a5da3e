import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createClient } from '../../../src/native/client.ts';
import { QuickControlsView } from '../../../src/views/QuickControlsView.tsx';
import { createRecordingBridge, type RecordingBridge } from '../support/recordingBridge.ts';
import { action, menuToy, snapshotOf, turned } from './menuToys.ts';

const flush = () => act(async () => {});

// jsdom lays nothing out: the menu measures 236 wide and 32 px per row (plus a line of summary).
function measureMenu(this: Element): DOMRect {
  if (!this.classList.contains('toy-menu')) return new DOMRect();
  const rows = this.querySelectorAll('.toy-menu-row').length;
  const summary = this.querySelector('.toy-menu-head span') ? 14 : 0;
  return new DOMRect(0, 0, 236, 60 + summary + rows * 32);
}

let bridge: RecordingBridge;

async function openMenu(toys: unknown[], toyId = '7', content: unknown[] = []) {
  bridge = createRecordingBridge({
    engine_snapshot: snapshotOf(toys, 3, content),
    engine_thumbnails: {},
    designs_list: [],
    engine_command: { ok: true, error: null, toyId: null },
    menu_current: null,
    menu_size: null,
    menu_close: null,
    menu_customize: null,
  });
  window.twirlo = createClient(bridge);
  const view = render(<QuickControlsView />);
  await flush();
  await act(async () => bridge.emit('menu:open', { toyId }));
  return view;
}

const invoked = (command: string) =>
  bridge.calls.filter(([op, name]) => op === 'invoke' && name === command).map(([, , args]) => args);
const sent = () => invoked('engine_command').map((args) => (args as { command: unknown }).command);
const closes = () => invoked('menu_close').length;
const sizes = () => invoked('menu_size');
const activeRow = () => document.querySelector<HTMLElement>('.toy-menu-row.active')?.dataset.item;
const rowIds = () => [...document.querySelectorAll<HTMLElement>('.toy-menu-row')].map((row) => row.dataset.item);
const press = (key: string, init: KeyboardEventInit = {}) =>
  act(async () => {
    fireEvent.keyDown(window, { key, ...init });
  });

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(measureMenu);
});

afterEach(() => {
  cleanup();
  delete window.twirlo;
  vi.restoreAllMocks();
});

const size = (scale: number) => ({ kind: 'size', id: '7', scale });
const twelveActions = Array.from({ length: 12 }, (_, index) => action(`a${index + 1}`));

// Each case opens the menu of one toy, presses keys and reads what went out.
describe('the quick menu keyboard and size steps', () => {
  it.each([
    ['scale 1 steps down to 85%', { scale: 1 }, ['ArrowLeft'], { sent: [size(0.85)], value: '85%', active: 'size' }],
    ['scale 1 steps up to 120%', { scale: 1 }, ['ArrowRight'], { sent: [size(1.2)], value: '120%' }],
    ['scale 1 reads 100%', { scale: 1 }, [], { sent: [], value: '100%' }],
    ['scale 1.1 reads 110% and steps down to 1', { scale: 1.1 }, ['ArrowLeft'], { sent: [size(1)], before: '110%' }],
    ['scale 1.1 steps up to 1.2', { scale: 1.1 }, ['ArrowRight'], { sent: [size(1.2)] }],
    ['scale 1.0005 stands on 1: down', { scale: 1.0005 }, ['ArrowLeft'], { sent: [size(0.85)] }],
    ['scale 1.0005 stands on 1: up', { scale: 1.0005 }, ['ArrowRight'], { sent: [size(1.2)] }],
    ['scale 0.5 sends nothing smaller and stays open', { scale: 0.5 }, ['ArrowLeft'], { sent: [], smallerDisabled: true }],
    ['scale 2.5 sends nothing larger', { scale: 2.5 }, ['ArrowRight', 'Enter'], { sent: [], largerDisabled: true }],
    [
      'holding ArrowRight walks to 2.5 and stops',
      { scale: 1 },
      ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight'],
      { sent: [size(1.2), size(1.4), size(1.7), size(2), size(2.5)], value: '250%', largerDisabled: true },
    ],
    ['Enter on the size row steps up and stays open', {}, ['Enter'], { sent: [size(1.2)], closes: 0 }],
    ['space on the size row steps up and stays open', {}, [' '], { sent: [size(1.2)], closes: 0 }],
    ['"s" only highlights the size row', {}, ['End', 's'], { sent: [], active: 'size' }],
    ['Shift+S counts as "s"', {}, ['End', 'S'], { sent: [], active: 'size' }],
    ['"a" switches the sound and stays open', {}, ['a'], { sent: [{ kind: 'audio', id: '7', volume: 0.8, sound: false }], active: 'sound', closes: 0 }],
    [
      'twelve actions show nine, "9" runs the ninth and closes',
      { actions: twelveActions },
      ['9'],
      { sent: [{ kind: 'action', id: '7', action: 'a9' }], closes: 1, rows: 9 },
    ],
    ['a tenth action has no key', { actions: twelveActions }, ['0'], { sent: [] }],
    [
      'a switch action stays open and reads on/off',
      { actions: [action('lamp', { checked: false })] },
      ['1'],
      { sent: [{ kind: 'action', id: '7', action: 'lamp' }], active: 'action:lamp', checked: 'true', closes: 0 },
    ],
    ['"d" duplicates and closes', {}, ['d'], { sent: [{ kind: 'duplicate', id: '7' }], closes: 1 }],
    ['"x" removes and closes', {}, ['x'], { sent: [{ kind: 'remove', id: '7' }], closes: 1 }],
    ['"h" hides a shown toy', {}, ['h'], { sent: [{ kind: 'visibility', id: '7', hidden: true }], closes: 1 }],
    ['a hidden toy reads "show" and sends hidden false', { hidden: true }, ['h'], { sent: [{ kind: 'visibility', id: '7', hidden: false }], closes: 1, label: 'show' }],
    ['an upright toy has no straighten: "r" does nothing', {}, ['r'], { sent: [], closes: 0, noStraighten: true }],
    ['a toy without rotation has no straighten', { rotation: null }, ['r'], { sent: [], noStraighten: true }],
    ['a nearly upright toy has no straighten', { rotation: [0, 0.0099, 0, 0.99996] }, ['r'], { sent: [], noStraighten: true }],
    ['a turned toy straightens with "r"', { rotation: turned }, ['r'], { sent: [{ kind: 'orient', id: '7', rotation: [0, 0, 0, 1] }], closes: 1 }],
    ['ArrowDown from the last row wraps to size', {}, ['End', 'ArrowDown'], { sent: [], active: 'size' }],
    ['ArrowUp from the first row wraps to customize', {}, ['ArrowUp'], { sent: [], active: 'customize' }],
    ['Home and End', {}, ['End', 'ArrowUp', 'Home'], { sent: [], active: 'size' }],
    ['ArrowLeft away from the size row does nothing', {}, ['ArrowDown', 'ArrowLeft', 'ArrowRight'], { sent: [], active: 'sound', closes: 0 }],
    ['Enter runs the highlighted row', {}, ['ArrowDown', 'Enter'], { sent: [{ kind: 'audio', id: '7', volume: 0.8, sound: false }], closes: 0 }],
    ['"c" hands the toy to the toy box without closing it itself', {}, ['c'], { sent: [], closes: 0, customize: 1 }],
    ['Escape closes', {}, ['Escape'], { sent: [], closes: 1 }],
    ['other keys do nothing', {}, ['q', 'Tab', 'F5'], { sent: [], closes: 0, active: 'size' }],
  ] as const)('%s', async (_name, extra, keys, expected) => {
    await openMenu([menuToy(extra)]);
    const exp = expected as Record<string, unknown>;
    if (exp.before) expect(document.querySelector('.toy-menu-stepper output')?.textContent).toBe(exp.before);
    if (exp.label) expect(document.querySelector('[data-item="hide"] .toy-menu-label')?.textContent).toBe(exp.label);
    for (const key of keys) await press(key);
    expect(sent()).toEqual(exp.sent);
    if ('closes' in exp) expect(closes()).toBe(exp.closes);
    if ('active' in exp) expect(activeRow()).toBe(exp.active);
    if ('value' in exp) expect(document.querySelector('.toy-menu-stepper output')?.textContent).toBe(exp.value);
    if ('smallerDisabled' in exp) expect(screen.getByLabelText('Smaller size')).toHaveProperty('disabled', true);
    if ('largerDisabled' in exp) expect(screen.getByLabelText('Larger size')).toHaveProperty('disabled', true);
    if ('rows' in exp) expect(rowIds().filter((id) => id?.startsWith('action:'))).toHaveLength(exp.rows as number);
    if ('checked' in exp) expect(document.querySelector('[data-item="action:lamp"]')?.getAttribute('aria-checked')).toBe(exp.checked);
    if ('noStraighten' in exp) expect(rowIds()).toEqual(['size', 'sound', 'duplicate', 'hide', 'remove', 'customize']);
    if ('customize' in exp) expect(invoked('menu_customize')).toEqual([{ toyId: '7' }]);
  });

  it('prevents the default of the keys it uses and keeps it for Escape and the rest', async () => {
    await openMenu([menuToy()]);
    const prevented = (key: string) => !fireEvent.keyDown(window, { key });
    const results: Record<string, boolean> = {};
    for (const key of ['ArrowDown', 'ArrowUp', 'Home', 'End', 'ArrowRight', 'Enter', 's', 'Escape', 'q']) {
      await act(async () => {
        results[key] = prevented(key);
      });
    }
    expect(results).toEqual({
      ArrowDown: true,
      ArrowUp: true,
      Home: true,
      End: true,
      ArrowRight: false, // End left the highlight on customize
      Enter: true,
      s: true,
      Escape: false,
      q: false,
    });
  });

  it('ignores every key while no menu is open', async () => {
    await openMenu([menuToy()], '99');
    for (const key of ['Enter', 'x', 'Escape']) await press(key);
    expect(sent()).toEqual([]);
    expect(closes()).toBe(0);
  });
});

describe('the quick menu by mouse', () => {
  it('highlights the row under the pointer, runs a clicked row, and steps with the size buttons', async () => {
    await openMenu([menuToy()]);
    fireEvent.pointerEnter(document.querySelector('[data-item="hide"]')!);
    expect(activeRow()).toBe('hide');
    fireEvent.click(document.querySelector('[data-item="size"]')!);
    expect(sent()).toEqual([]);
    await act(async () => {
      fireEvent.click(screen.getByLabelText('Larger size'));
    });
    await act(async () => {
      fireEvent.click(screen.getByLabelText('Smaller size'));
    });
    await act(async () => {
      fireEvent.click(document.querySelector('[data-item="remove"]')!);
    });
    expect(sent()).toEqual([size(1.2), size(1), { kind: 'remove', id: '7' }]);
    expect(closes()).toBe(1);
  });
});

describe('the quick menu markup', () => {
  it('titles the toy with its definition, names its changes, and marks rows by kind', async () => {
    const options = [
      { id: 'keys', label: 'Keys', kind: 'int', value: 4, default: 1, min: 1, max: 9 },
      { id: 'feel', label: 'Feel', kind: 'choice', value: 'soft', default: 'firm', choices: [{ id: 'soft', label: 'Soft' }] },
    ];
    await openMenu([menuToy({ options, rotation: turned, sound: false })]);
    const menu = screen.getByRole('menu', { name: 'Clicker quick controls' });
    expect(menu.querySelector('.toy-menu-head strong')?.textContent).toBe('Clicker');
    expect(menu.querySelector('.toy-menu-head span')?.textContent).toBe('4 keys · soft · turned');
    expect(menu.querySelector('.toy-menu-head img')?.getAttribute('src')).toBeTruthy();
    expect(menu.querySelectorAll('.toy-menu-group')).toHaveLength(3);
    expect(rowIds()).toEqual(['size', 'sound', 'duplicate', 'straighten', 'hide', 'remove', 'customize']);
    const sound = screen.getByRole('menuitemcheckbox', { name: /sound/ });
    expect(sound.getAttribute('aria-checked')).toBe('false');
    expect(sound.querySelector('kbd')?.getAttribute('aria-hidden')).toBe('true');
    expect(document.querySelector('[data-item="remove"]')?.className).toBe('toy-menu-row remove');
    expect(document.querySelector('[data-item="customize"] .toy-menu-value')?.textContent).toBe('↗');
  });

  it('titles a toy without a definition with its type and shows its thumbnail or nothing', async () => {
    await openMenu([menuToy({ type: 'mystery-box' })]);
    expect(screen.getByRole('menu').getAttribute('aria-label')).toBe('mystery-box quick controls');
    expect(document.querySelector('.toy-menu-head img')).toBeNull();
    await act(async () => bridge.emit('engine:thumbnail', { toyId: '7', image: 'data:image/png;base64,AAAA' }));
    expect(document.querySelector('.toy-menu-head img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');
  });

  it('shows a malformed toy without stopping the page', async () => {
    await openMenu([
      { id: '7', type: 5, scale: 'big', actions: [null, { id: 'go' }, 3], options: { x: 1 }, rotation: 'sideways' },
    ]);
    expect(rowIds()).toEqual(['size', 'sound', 'action:go', 'duplicate', 'hide', 'remove', 'customize']);
    expect(screen.getByLabelText('Smaller size')).toHaveProperty('disabled', true);
  });
});

describe('the size requests', () => {
  it('asks on every open, even for the same toy, with the menu measured 236 wide', async () => {
    await openMenu([menuToy()]);
    expect(sizes()).toEqual([{ width: 236, height: 60 + 6 * 32 }]);
    await act(async () => bridge.emit('menu:closed', null));
    expect(document.querySelector('.toy-menu')).toBeNull();
    await act(async () => bridge.emit('menu:open', { toyId: '7' }));
    expect(sizes()).toHaveLength(2);
    await press('End');
    await act(async () => bridge.emit('menu:open', { toyId: '7' }));
    expect(sizes()).toHaveLength(3);
    expect(activeRow()).toBe('size');
  });

  it('waits for the toy to show up, then asks once', async () => {
    await openMenu([], '8');
    expect(sizes()).toEqual([]);
    await act(async () => bridge.emit('engine:snapshot', snapshotOf([menuToy({ id: '8' })], 4)));
    expect(sizes()).toHaveLength(1);
  });

  it('asks again when a row comes or goes or the summary changes, never for a value alone', async () => {
    await openMenu([menuToy({ rotation: turned })]);
    expect(sizes()).toHaveLength(1);
    const push = (version: number, extra: Record<string, unknown>) =>
      act(async () => bridge.emit('engine:snapshot', snapshotOf([menuToy(extra)], version)));
    await push(4, { rotation: turned, scale: 1.2, sound: false, hidden: true });
    await press('a');
    expect(sizes()).toHaveLength(1);
    await push(5, { rotation: [0, 0, 0, 1] });
    expect(sizes()).toHaveLength(2);
    expect(document.querySelector('.toy-menu-head span')).toBeNull();
    await push(6, { actions: [action('beep')] });
    expect(sizes()).toHaveLength(3);
    await push(7, { actions: [action('beep')], options: [{ id: 'k', label: 'Keys', kind: 'int', value: 2, default: 1 }] });
    expect(sizes()).toHaveLength(4);
    expect(sizes()[3]).toEqual({ width: 236, height: 60 + 14 + 7 * 32 });
  });

  it('keeps the last row highlighted when a row above it goes', async () => {
    await openMenu([menuToy({ rotation: turned })]);
    await press('End');
    await act(async () => bridge.emit('engine:snapshot', snapshotOf([menuToy()], 4)));
    expect(activeRow()).toBe('customize');
    await press('ArrowDown');
    expect(activeRow()).toBe('size');
  });

  it('learns the open toy from the window that the open itself made', async () => {
    bridge = createRecordingBridge({
      engine_snapshot: snapshotOf([menuToy()]),
      engine_thumbnails: {},
      designs_list: [],
      menu_current: '7',
      menu_size: null,
    });
    window.twirlo = createClient(bridge);
    render(<QuickControlsView />);
    await flush();
    await flush();
    expect(screen.getByRole('menu', { name: 'Clicker quick controls' })).toBeTruthy();
    expect(sizes()).toHaveLength(1);
  });
});
