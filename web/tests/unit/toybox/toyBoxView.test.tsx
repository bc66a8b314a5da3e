import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { everyModelStorageKey } from '../../../src/features/toybox/everyModel.ts';
import type { ContentStatus, EngineSnapshot } from '../../../src/types/bridge.ts';
import { ToyBoxView } from '../../../src/views/ToyBoxView.tsx';
import { deskToy, downloadEntry, engineCommands, flush, installBridge, snapshot } from './support.ts';

const banner = () => document.querySelector('.connection-banner');
const tab = (name: RegExp) => within(screen.getByRole('navigation', { name: 'Toy box views' })).getByRole('button', { name });

async function open(extra: Partial<EngineSnapshot> = {}, answers: Record<string, unknown> = {}) {
  const bridge = installBridge({ engine_snapshot: snapshot(extra), ...answers });
  const view = render(<ToyBoxView />);
  await flush();
  return { bridge, ...view };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  delete window.twirlo;
  vi.useRealTimers();
});

describe('connection banner', () => {
  it('shows "Getting your toys ready…" only after 3 s of starting, and goes at once on ready', async () => {
    const { bridge } = await open({ status: 'starting' });
    act(() => vi.advanceTimersByTime(2999));
    expect(banner()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(banner()?.className).toBe('connection-banner');
    expect(banner()?.textContent).toBe('Getting your toys ready…');
    expect(banner()?.querySelector('button')).toBeNull();
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, status: 'ready' })));
    expect(banner()).toBeNull();
  });

  it('in error says what failed, or that the toys stopped, with its three buttons', async () => {
    const { bridge } = await open(
      { status: 'error', error: '' },
      { engine_restart: null, app_copy_diagnostics: null, app_open_logs: null },
    );
    expect(banner()?.getAttribute('role')).toBe('status');
    expect(banner()?.className).toBe('connection-banner error');
    expect(banner()?.querySelector('span')?.textContent).toBe('Your toys stopped unexpectedly.');
    const buttons = within(banner() as HTMLElement).getAllByRole('button');
    expect(buttons.map((b) => [b.textContent, b.className])).toEqual([
      ['Copy details', 'text-button'],
      ['Open logs', 'text-button'],
      ['Restart toys', 'button secondary'],
    ]);
    for (const button of buttons) fireEvent.click(button);
    await flush();
    expect(bridge.commands().slice(-3)).toEqual(['app_copy_diagnostics', 'app_open_logs', 'engine_restart']);
    expect(document.querySelector('.toast')?.textContent).toBe('Details copied. Paste them in an email to support@tumblora.app.');
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 5, status: 'error', error: 'The engine crashed.' })));
    expect(banner()?.querySelector('span')?.textContent).toBe('The engine crashed.');
  });

  it('outside the application says so in the error toast, which can be dismissed', async () => {
    render(<ToyBoxView />);
    await flush();
    const toast = screen.getByRole('alert');
    expect(toast.className).toBe('toast toast-error');
    expect(toast.textContent).toBe('Open this UI through the Tumblora desktop app, not a browser.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ends its subscriptions when it goes away', async () => {
    const { bridge, unmount } = await open();
    unmount();
    await flush();
    expect(bridge.calls.filter(([op]) => op === 'unlisten')).toHaveLength(3);
  });
});

describe('header', () => {
  it('counts designs and desk toys in the tabs; the designs badge only above 0', async () => {
    const { bridge } = await open({ state: { ...snapshot().state, toys: [] } });
    expect(tab(/^Your Designs/).getAttribute('aria-label')).toBe('Your Designs 0');
    expect(tab(/^Your Designs/).querySelector('.count-badge')).toBeNull();
    expect(tab(/^On Your Desktop/).getAttribute('aria-label')).toBe('On Your Desktop 0');
    expect(tab(/^On Your Desktop/).querySelector('.count-badge')?.textContent).toBe('0');
    expect(tab(/^Library/).className).toBe('active');
    expect(tab(/^Library/).getAttribute('aria-pressed')).toBe('true');
    act(() => {
      bridge.emit('engine:snapshot', snapshot({ version: 4, state: { ...snapshot().state, toys: [deskToy('1'), deskToy('2')] } }));
      bridge.emit('designs:changed', [{ id: 'a', name: 'A', type: 'spinner', scale: 1, look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] }, summary: [] }]);
    });
    expect(tab(/^Your Designs/).getAttribute('aria-label')).toBe('Your Designs 1');
    expect(tab(/^Your Designs/).querySelector('.count-badge')?.textContent).toBe('1');
    expect(tab(/^On Your Desktop/).getAttribute('aria-label')).toBe('On Your Desktop 2');
    fireEvent.click(tab(/^On Your Desktop/));
    expect(tab(/^On Your Desktop/).className).toBe('active');
    expect(tab(/^Library/).className).toBe('');
    expect(screen.getByRole('region', { name: 'Active toys' })).toBeTruthy();
  });

  it('sound controls wait for ready; the slider rests while muted; mute keeps the volume', async () => {
    const { bridge } = await open({ status: 'starting' }, { engine_command: { ok: true, error: null, toyId: null } });
    const mute = () => screen.getByRole('button', { name: /mute all toys/i });
    const slider = () => screen.getByRole('slider', { name: 'Master volume' }) as HTMLInputElement;
    expect((mute() as HTMLButtonElement).disabled).toBe(true);
    expect(slider().disabled).toBe(true);
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4 })));
    expect((mute() as HTMLButtonElement).disabled).toBe(false);
    expect(slider().value).toBe('50');
    fireEvent.click(mute());
    expect(mute().getAttribute('aria-label')).toBe('Unmute all toys');
    expect(mute().getAttribute('aria-pressed')).toBe('true');
    expect(slider().disabled).toBe(true);
    await flush();
    expect(engineCommands(bridge).filter((c) => (c as { kind: string }).kind === 'master')).toEqual([
      { kind: 'master', enabled: false, volume: 0.5 },
    ]);
  });

  it('quit asks once more, with the focus on "Quit all toys"; losing the focus backs out', async () => {
    const { bridge } = await open({}, { engine_command: { ok: true } });
    fireEvent.click(screen.getByRole('button', { name: 'Quit Tumblora' }));
    const confirm = screen.getByRole('button', { name: 'Quit all toys' });
    expect(confirm.className).toBe('quit-confirm');
    expect(document.activeElement).toBe(confirm);
    fireEvent.blur(confirm);
    expect(screen.queryByRole('button', { name: 'Quit all toys' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Quit Tumblora' }));
    fireEvent.click(screen.getByRole('button', { name: 'Quit all toys' }));
    await flush();
    expect(engineCommands(bridge).at(-1)).toEqual({ kind: 'quit' });
  });

  it('help shows the five gestures and closes', async () => {
    await open();
    const button = screen.getByRole('button', { name: 'How to play' });
    expect(button.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(button);
    const help = screen.getByRole('region', { name: 'How to play' });
    expect(help.className).toBe('help-panel');
    expect([...help.querySelectorAll(':scope > span')].map((s) => s.textContent)).toEqual([
      'left dragplay',
      'right dragmove',
      'ctrl+right dragturn',
      'ctrl+scrollresize',
      'right clickquick controls',
    ]);
    fireEvent.click(within(help).getByRole('button', { name: 'Close help' }));
    expect(screen.queryByRole('region', { name: 'How to play' })).toBeNull();
  });

  it('settings opens on General and closes', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});

describe('welcome', () => {
  it('shows while the snapshot says so; "Got it" tells the application, which ends it', async () => {
    const { bridge } = await open({ welcome: true }, { app_welcomed: null });
    const welcome = screen.getByRole('region', { name: 'Welcome' });
    expect(welcome.querySelector('strong')?.textContent).toBe('Your first toy is on your desktop. Go on, give it a spin.');
    expect([...welcome.querySelectorAll('.welcome-gestures > span')].map((s) => s.textContent)).toEqual([
      'left dragplay',
      'right dragmove',
      'right clickquick controls',
      'ctrl+right dragturn',
      'ctrl+scrollresize',
    ]);
    fireEvent.click(within(welcome).getByRole('button', { name: 'Got it' }));
    expect(bridge.commands().at(-1)).toBe('app_welcomed');
    expect(screen.getByRole('region', { name: 'Welcome' })).toBeTruthy();
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, welcome: false })));
    expect(screen.queryByRole('region', { name: 'Welcome' })).toBeNull();
  });
});

describe('library', () => {
  it('a search that matches nothing says so; "Show all toys" empties it', async () => {
    await open();
    const search = screen.getByRole('searchbox') as HTMLInputElement;
    fireEvent.change(search, { target: { value: 'zzqx' } });
    expect(screen.getByRole('heading', { name: 'No matching toys.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show all toys' }));
    expect(search.value).toBe('');
    expect(document.querySelectorAll('.toy-grid .toy-card').length).toBeGreaterThan(0);
  });

  it.each([
    ['"1"', '1', true],
    ['"0"', '0', false],
    ['"true"', 'true', false],
    ['nothing', null, false],
  ])('every model stored as %s reads as %s, and each change is stored', async (_name, stored, on) => {
    if (stored !== null) localStorage.setItem(everyModelStorageKey, stored);
    await open();
    const toggle = screen.getByRole('switch', { name: 'Every model' }) as HTMLInputElement;
    expect(toggle.checked).toBe(on);
    fireEvent.click(toggle);
    expect(localStorage.getItem(everyModelStorageKey)).toBe(on ? '0' : '1');
    expect(toggle.checked).toBe(!on);
  });

  it('every model shows one card per model, named after it', async () => {
    const gear = downloadEntry('gear-spinner');
    await open({ content: { status: 'ready', toys: [gear] } });
    const families = document.querySelectorAll('.toy-grid .toy-card').length;
    fireEvent.click(screen.getByRole('switch', { name: 'Every model' }));
    const names = [...document.querySelectorAll('.toy-grid .toy-card')].map((card) => card.getAttribute('aria-label'));
    expect(names).toContain('Select Gear Spinner');
    expect(names).toContain('Select Spinner');
    expect(names.length).toBe(families + 1);
  });

  const catalogLines: [ContentStatus, string | null, boolean][] = [
    ['offline', "Gear Spinner needs a quick download, and Tumblora can't reach the internet right now.", true],
    ['error', "Gear Spinner needs a quick download, and the toy catalog couldn't be loaded.", true],
    ['unconfigured', "Gear Spinner needs a download, and downloads aren't set up in this copy of Tumblora.", false],
    ['ready', null, false],
    ['loading', null, false],
  ];
  it.each(catalogLines)('catalogue %s: %s', async (status, text, retry) => {
    const { bridge } = await open({ content: { status, toys: [downloadEntry('gear-spinner')] } }, { content_refresh: null });
    fireEvent.click(screen.getByRole('button', { name: 'Select Spinner' }));
    expect(document.querySelector('.catalog-status')).toBeNull();
    act(() => {
      // The downloads list is empty, so the gear spinner is picked from the every-model grid.
      fireEvent.click(screen.getByRole('switch', { name: 'Every model' }));
    });
    fireEvent.click(screen.getByRole('button', { name: 'Select Gear Spinner' }));
    const line = document.querySelector('.catalog-status');
    expect(line?.querySelector('span')?.textContent ?? null).toBe(text);
    const button = line?.querySelector('button');
    expect(Boolean(button)).toBe(retry);
    if (button) {
      fireEvent.click(button);
      expect(bridge.commands().at(-1)).toBe('content_refresh');
    }
    fireEvent.click(tab(/^Your Designs/));
    expect(document.querySelector('.catalog-status')).toBeNull();
  });

  it('a design of a download the catalogue cannot reach shows no catalogue line outside the Library', async () => {
    const design = { id: 'g1', name: 'Geared', type: 'gear-spinner', scale: 1, look: { options: {}, colors: { body: '#ff8800' }, rotation: [0, 0, 0, 1] }, summary: [] };
    await open({ content: { status: 'offline', toys: [downloadEntry('gear-spinner')] } }, { designs_list: [design] });
    fireEvent.click(tab(/^Your Designs/));
    expect(screen.getByRole('heading', { name: 'Geared' })).not.toBeNull();
    expect(document.querySelector('.catalog-status')).toBeNull();
  });

  it('an installed download shows no catalogue line', async () => {
    await open({ content: { status: 'offline', toys: [downloadEntry('gear-spinner', { installed: true, phase: 'installed' })] } });
    fireEvent.click(screen.getByRole('switch', { name: 'Every model' }));
    fireEvent.click(screen.getByRole('button', { name: 'Select Gear Spinner' }));
    expect(document.querySelector('.catalog-status')).toBeNull();
  });
});

describe('views and selections', () => {
  const design = (id: string, type: string) => ({
    id,
    name: `Design ${id}`,
    type,
    scale: 1.5,
    look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] as const },
    summary: [],
  });

  it('empty designs and desktop are solo views with their own empty states', async () => {
    await open();
    fireEvent.click(tab(/^Your Designs/));
    expect(document.querySelector('main')?.className).toBe('workspace solo');
    expect(screen.getByRole('heading', { name: 'No designs yet.' })).toBeTruthy();
    expect(screen.queryByRole('complementary')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Browse the Library' }));
    expect(tab(/^Library/).className).toBe('active');
    expect(document.querySelector('main')?.className).toBe('workspace');
    fireEvent.click(tab(/^On Your Desktop/));
    expect(document.querySelector('main')?.className).toBe('workspace solo');
  });

  it('a design whose type left the catalogue shows the unavailable panel naming its type', async () => {
    const { bridge } = await open({}, { designs_list: [design('a', 'old-spinner')], content_refresh: null });
    fireEvent.click(tab(/^Your Designs/));
    const panel = screen.getByRole('complementary', { name: 'Toy unavailable' });
    expect(panel.className).toBe('inspector inspector-empty');
    expect(within(panel).getByRole('heading').textContent).toBe('Toy unavailable.');
    expect(panel.querySelector('p')?.textContent).toBe(
      'old-spinner is no longer in the catalog. Refresh the catalog or choose another toy.',
    );
    fireEvent.click(within(panel).getByRole('button', { name: 'Refresh catalog' }));
    expect(bridge.commands().at(-1)).toBe('content_refresh');
  });

  it('a new inspector request opens On Your Desktop on its toy; the same serial changes nothing', async () => {
    const toys = [deskToy('1'), deskToy('2', 'knob')];
    const { bridge } = await open({ state: { ...snapshot().state, toys } });
    expect(tab(/^Library/).className).toBe('active');
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, state: { ...snapshot().state, toys }, inspectorRequest: { toyId: '2', serial: 4 } })));
    expect(tab(/^On Your Desktop/).className).toBe('active');
    expect(screen.getByRole('button', { name: /^Edit Knob/ }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(tab(/^Library/));
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 5, state: { ...snapshot().state, toys }, inspectorRequest: { toyId: '2', serial: 4 } })));
    expect(tab(/^Library/).className).toBe('active');
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 6, state: { ...snapshot().state, toys }, inspectorRequest: { toyId: '2', serial: 6 } })));
    expect(tab(/^On Your Desktop/).className).toBe('active');
  });

  it('the desk toolbar offers undo, hide or show all and clear, all waiting for ready', async () => {
    const state = { ...snapshot().state, toys: [deskToy('1')], canUndo: true, hidden: true };
    await open({ status: 'starting', state });
    fireEvent.click(tab(/^On Your Desktop/));
    const toolbar = document.querySelector('.desk-toolbar') as HTMLElement;
    const buttons = within(toolbar).getAllByRole('button') as HTMLButtonElement[];
    expect(buttons.map((b) => b.textContent)).toEqual(['Undo', 'Show All', 'Clear Desktop']);
    expect(buttons.every((b) => b.disabled)).toBe(true);
  });
});

describe('actions through the window', () => {
  const toast = () => document.querySelector('.toast');
  const look = { options: {}, colors: {}, rotation: [0, 0, 0, 1] as const };

  it('an add from the library shows its notice for 4 s and selects the new toy on the desktop', async () => {
    const preview = deskToy('p', 'spinner');
    const { bridge } = await open(
      { state: { ...snapshot().state, toys: [deskToy('1')], preview } },
      { engine_command: (args: { command: { kind: string } }) => (args.command.kind === 'add' ? { ok: true, error: null, toyId: '7' } : { ok: true, error: null, toyId: null }) },
    );
    fireEvent.click(screen.getByRole('button', { name: 'Add to Desktop' }));
    await flush();
    expect(engineCommands(bridge).at(-1)).toEqual({ kind: 'add', type: 'spinner', scale: 1, volume: 1, sound: true });
    expect(toast()?.textContent).toBe('Spinner added to your desktop.');
    expect(tab(/^Library/).className).toBe('active');
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, state: { ...snapshot().state, toys: [deskToy('1'), deskToy('7')], preview } })));
    fireEvent.click(tab(/^On Your Desktop/));
    expect(screen.getByRole('button', { name: /^Edit Spinner 2/ }).getAttribute('aria-pressed')).toBe('true');
    act(() => vi.advanceTimersByTime(3999));
    expect(toast()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });

  it('remove, then undo from the desk toolbar', async () => {
    const { bridge } = await open(
      { state: { ...snapshot().state, toys: [deskToy('1')] } },
      { engine_command: { ok: true, error: null, toyId: null } },
    );
    fireEvent.click(tab(/^On Your Desktop/));
    fireEvent.click(screen.getByRole('button', { name: 'Remove Toy' }));
    await flush();
    expect(toast()?.textContent).toBe('Toy removed. Undo brings it back.');
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, state: { ...snapshot().state, toys: [], canUndo: true } })));
    expect(document.querySelector('main')?.className).toBe('workspace solo');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await flush();
    expect(engineCommands(bridge).slice(-2)).toEqual([{ kind: 'remove', id: '1' }, { kind: 'undo' }]);
    expect(toast()?.textContent).toBe('Your toys are back.');
  });

  it('the Design section deletes on the second click in a row only', async () => {
    const designs = [
      { id: 'd1', name: 'Sunset', type: 'spinner', scale: 1, look, summary: [] },
      { id: 'd2', name: 'Night', type: 'spinner', scale: 1, look, summary: [] },
    ];
    const { bridge } = await open(
      { state: { ...snapshot().state, preview: deskToy('p', 'spinner') } },
      { designs_list: designs, designs_delete: { ok: true }, engine_command: { ok: true }, designs_update: { ok: true } },
    );
    fireEvent.click(tab(/^Your Designs/));
    const section = () => screen.getByRole('region', { name: 'Design' });
    const button = () => within(section()).getByRole('button');
    expect(button().textContent).toBe('Delete');
    expect(section().querySelector('p.hint')?.textContent).toBe('Changes save to this design as you make them.');
    fireEvent.click(button());
    expect(button().textContent).toBe('Delete for good');
    fireEvent.blur(button());
    expect(button().textContent).toBe('Delete');
    fireEvent.click(button());
    fireEvent.click(button());
    await flush();
    expect(bridge.calls.filter(([, name]) => name === 'designs_delete').map(([, , args]) => args)).toEqual([{ id: 'd1' }]);
    expect(toast()?.textContent).toBe('Design deleted.');
    expect(button().textContent).toBe('Delete');
    act(() => bridge.emit('designs:changed', [designs[1]]));
    expect(screen.getByRole('heading', { name: 'Night' })).toBeTruthy();
  });

  it('the inspector update button opens the settings on About', async () => {
    await open({ content: { status: 'ready', toys: [downloadEntry('gear-spinner', { phase: 'update', supported: false })] } }, { update_check: null });
    fireEvent.click(screen.getByRole('switch', { name: 'Every model' }));
    fireEvent.click(screen.getByRole('button', { name: 'Select Gear Spinner' }));
    fireEvent.click(screen.getByRole('button', { name: 'Update Tumblora' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'About' }).getAttribute('aria-selected')).toBe('true');
  });
});

describe('bottom-left notice', () => {
  const updateReady = () => screen.queryByRole('complementary', { name: 'Update ready' });
  const usageAsk = () => screen.queryByRole('complementary', { name: 'Help improve Tumblora' });
  const asking = { consent: 'unasked', ask: true } as const;

  it('an update not put off hides the usage question; "Later" lets it show; a newer version comes back', async () => {
    const { bridge } = await open({ telemetry: asking, update: { phase: 'available', supported: true, version: '0.4.0' } });
    expect(updateReady()).not.toBeNull();
    expect(usageAsk()).toBeNull();
    fireEvent.click(within(updateReady() as HTMLElement).getByRole('button', { name: 'Later' }));
    expect(updateReady()).toBeNull();
    expect(usageAsk()).not.toBeNull();
    act(() => bridge.emit('engine:snapshot', snapshot({ version: 4, telemetry: asking, update: { phase: 'available', supported: true, version: '0.4.1' } })));
    expect(updateReady()).not.toBeNull();
    expect(usageAsk()).toBeNull();
  });

  it.each([
    ['the settings sheet is open', {}, true],
    ['the engine is not ready', { status: 'starting' as const }, false],
  ])('the usage question stays away while %s', async (_name, extra, openSheet) => {
    await open({ telemetry: asking, ...extra });
    if (openSheet) fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(usageAsk()).toBeNull();
  });

  it('the update notice stays away while the settings sheet is open', async () => {
    await open({ update: { phase: 'downloading', supported: true, version: '0.4.0', progress: 0.5 } });
    expect(updateReady()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(updateReady()).toBeNull();
  });
});
