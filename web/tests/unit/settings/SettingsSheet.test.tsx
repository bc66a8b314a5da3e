import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsSheet, type SettingsSheetProps } from '../../../src/features/settings/SettingsSheet.tsx';
import type { UpdateState } from '../../../src/types/bridge.ts';
import { rejectWith, settle } from '../support/recordingBridge.ts';
import { argsOf, installClient, removeClient } from './settingsClient.ts';

afterEach(() => {
  cleanup();
  removeClient();
});

function renderSheet(overrides: Partial<SettingsSheetProps> = {}) {
  const props: SettingsSheetProps = {
    tab: 'general',
    telemetry: { consent: 'unasked', ask: false },
    launchAtLogin: false,
    update: { phase: 'idle', supported: true },
    version: '0.3.5',
    supportEmail: 'help@example.org',
    bump: true,
    gravity: true,
    onBump: vi.fn(),
    onGravity: vi.fn(),
    onCopyDetails: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const view = render(<SettingsSheet {...props} />);
  return { props, ...view, rerender: (more: Partial<SettingsSheetProps>) => view.rerender(<SettingsSheet {...props} {...more} />) };
}

const dialog = () => screen.getByRole('dialog', { name: 'Settings' });
const panel = () => screen.getByRole('tabpanel');
const panelTitle = () => panel().querySelector('h3.settings-title')?.textContent;
const tab = (name: string) => screen.getByRole('tab', { name });
const switchNamed = (name: string) => screen.getByRole('switch', { name }) as HTMLInputElement;
const groupTexts = () =>
  [...panel().querySelectorAll('.settings-group')].map((group) => group.textContent);

describe('SettingsSheet frame', () => {
  it('is a modal dialog over a backdrop, with its navigation, panel and close button in order', () => {
    renderSheet();
    const backdrop = document.querySelector('.sheet-backdrop');
    expect(backdrop?.firstElementChild).toBe(dialog());
    expect(dialog().tagName).toBe('SECTION');
    expect(dialog().className).toBe('settings-sheet');
    expect(dialog().getAttribute('aria-modal')).toBe('true');
    expect(dialog().tabIndex).toBe(-1);
    expect([...dialog().children].map((child) => child.className)).toEqual([
      'settings-nav',
      'settings-panel',
      'icon-button sheet-close',
    ]);
    const nav = dialog().querySelector('.settings-nav');
    expect(nav?.querySelector('h2')?.textContent).toBe('Settings');
    const list = screen.getByRole('tablist', { name: 'Settings sections' });
    expect(list.getAttribute('aria-orientation')).toBe('vertical');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(close.querySelector('svg')).not.toBeNull();
  });

  it('lists the four sections as tabs, with their icons, and marks the one shown', () => {
    renderSheet({ tab: 'about' });
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((entry) => entry.textContent)).toEqual(['General', 'Toys', 'Help', 'About']);
    expect(tabs.map((entry) => entry.id)).toEqual([
      'settings-tab-general',
      'settings-tab-toys',
      'settings-tab-help',
      'settings-tab-about',
    ]);
    for (const entry of tabs) {
      expect(entry.className).toBe('settings-tab');
      expect(entry.getAttribute('aria-controls')).toBe('settings-panel');
      expect(entry.firstElementChild?.tagName.toLowerCase()).toBe('svg');
      expect(entry.firstElementChild?.getAttribute('width')).toBe('16');
    }
    expect(tabs.map((entry) => entry.getAttribute('aria-selected'))).toEqual(['false', 'false', 'false', 'true']);
    expect(panel().id).toBe('settings-panel');
    expect(panel().className).toBe('settings-panel');
    expect(panel().getAttribute('aria-labelledby')).toBe('settings-tab-about');
    expect(panelTitle()).toBe('About');
  });

  it('changes section only through the section buttons, not through a new tab property', () => {
    const { rerender } = renderSheet({ tab: 'general' });
    fireEvent.click(tab('Toys'));
    expect(panelTitle()).toBe('Toys');
    expect(panel().getAttribute('aria-labelledby')).toBe('settings-tab-toys');
    rerender({ tab: 'about' });
    expect(panelTitle()).toBe('Toys');
  });

  it('takes the focus when it opens and whenever it renders with the focus outside', () => {
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    const { rerender } = renderSheet();
    expect(document.activeElement).toBe(dialog());
    tab('Help').focus();
    rerender({ version: '0.3.6' });
    expect(document.activeElement).toBe(tab('Help'));
    outside.focus();
    rerender({ version: '0.3.7' });
    expect(document.activeElement).toBe(dialog());
    outside.remove();
  });

  it.each([
    ['Escape on the dialog', 1, () => fireEvent.keyDown(dialog(), { key: 'Escape' })],
    [
      'Escape in the message field',
      1,
      () => {
        fireEvent.click(tab('Help'));
        fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'half a thought' } });
        fireEvent.keyDown(screen.getByRole('textbox', { name: 'Message' }), { key: 'Escape' });
      },
    ],
    ['the close button', 1, () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['a press on the backdrop', 1, () => fireEvent.mouseDown(document.querySelector('.sheet-backdrop')!)],
    ['a press inside the dialog', 0, () => fireEvent.mouseDown(panel())],
    ['another key', 0, () => fireEvent.keyDown(dialog(), { key: 'Enter' })],
  ] as const)('%s asks to close it %i time(s)', (_, times, press) => {
    const { props } = renderSheet();
    press();
    expect(props.onClose).toHaveBeenCalledTimes(times);
  });
});

describe('General', () => {
  it.each([
    [
      'both groups',
      { launchAtLogin: true, telemetry: { consent: 'granted', ask: false } },
      [
        'Open at loginYour toys come back when you sign in. The toy box stays closed until you open it.',
        'Share anonymous usageWhich toys you play with and when something breaks, under a random ID. Never your name, email, files or computer name.',
      ],
    ],
    ['no start at login on this system', { launchAtLogin: undefined }, [expect.stringMatching(/^Share anonymous usage/)]],
    ['no usage status', { telemetry: undefined }, [expect.stringMatching(/^Open at login/)]],
    ['neither: the title alone', { launchAtLogin: undefined, telemetry: undefined }, []],
  ] as const)('shows %s', (_, overrides, groups) => {
    renderSheet(overrides as Partial<SettingsSheetProps>);
    expect(panelTitle()).toBe('General');
    expect(groupTexts()).toEqual(groups);
  });

  it('shows the published values and asks the native side, without moving before it publishes', async () => {
    const bridge = installClient({ app_launch_at_login: null, telemetry_consent: null });
    const { rerender } = renderSheet({ launchAtLogin: false, telemetry: { consent: 'unasked', ask: true } });
    expect(switchNamed('Open at login').checked).toBe(false);
    expect(switchNamed('Share anonymous usage').checked).toBe(false);

    fireEvent.click(switchNamed('Open at login'));
    fireEvent.click(switchNamed('Share anonymous usage'));
    await act(settle);
    expect(argsOf(bridge, 'app_launch_at_login')).toEqual([{ enabled: true }]);
    expect(argsOf(bridge, 'telemetry_consent')).toEqual([{ consent: 'granted' }]);
    expect(switchNamed('Open at login').checked).toBe(false);
    expect(switchNamed('Share anonymous usage').checked).toBe(false);

    rerender({ launchAtLogin: true, telemetry: { consent: 'granted', ask: false } });
    expect(switchNamed('Open at login').checked).toBe(true);
    expect(switchNamed('Share anonymous usage').checked).toBe(true);
    fireEvent.click(switchNamed('Open at login'));
    fireEvent.click(switchNamed('Share anonymous usage'));
    await act(settle);
    expect(argsOf(bridge, 'app_launch_at_login')).toEqual([{ enabled: true }, { enabled: false }]);
    expect(argsOf(bridge, 'telemetry_consent')).toEqual([{ consent: 'granted' }, { consent: 'denied' }]);
  });

  it('stays where it was when the native side refuses; only a login entry that failed says so', async () => {
    installClient({ app_launch_at_login: rejectWith('Permission denied'), telemetry_consent: rejectWith('Invalid request') });
    renderSheet({ launchAtLogin: false, telemetry: { consent: 'denied', ask: false } });
    fireEvent.click(switchNamed('Open at login'));
    fireEvent.click(switchNamed('Share anonymous usage'));
    await act(settle);
    expect(switchNamed('Open at login').checked).toBe(false);
    expect(switchNamed('Share anonymous usage').checked).toBe(false);
    expect(screen.getByRole('alert').textContent).toBe("Couldn't change Open at login. Permission denied");
    expect(document.body.textContent).not.toMatch(/Invalid request/);
  });

  it('clears the login entry failure once a change works', async () => {
    const bridge = installClient({ app_launch_at_login: rejectWith('Permission denied') });
    renderSheet({ launchAtLogin: false });
    fireEvent.click(switchNamed('Open at login'));
    await act(settle);
    expect(screen.getByRole('alert').textContent).toMatch(/^Couldn't change Open at login\./);
    bridge.answers.app_launch_at_login = null;
    fireEvent.click(switchNamed('Open at login'));
    await act(settle);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('Toys', () => {
  it('shows gravity and collisions as given and reports each switch with its new value', () => {
    const { props } = renderSheet({ tab: 'toys', gravity: true, bump: false });
    expect(groupTexts()).toEqual([
      'GravityBalls and dice fall to the bottom of your screen. Off, they float where you throw them.',
      'Toys bump into each otherBalls and dice knock each other around when they collide.',
    ]);
    expect(switchNamed('Gravity').checked).toBe(true);
    expect(switchNamed('Toys bump into each other').checked).toBe(false);
    fireEvent.click(switchNamed('Gravity'));
    fireEvent.click(switchNamed('Toys bump into each other'));
    expect(props.onGravity).toHaveBeenCalledWith(false);
    expect(props.onBump).toHaveBeenCalledWith(true);
  });
});

describe('Help', () => {
  it('holds the message form, then the diagnostics with the support address and their two buttons', async () => {
    const bridge = installClient({ app_open_logs: null });
    const { props } = renderSheet({ tab: 'help', supportEmail: 'help@example.org' });
    const groups = [...panel().querySelectorAll('.settings-group')];
    expect(groups.map((group) => group.className)).toEqual(['settings-group support-form', 'settings-group']);
    const diagnostics = within(groups[1] as HTMLElement);
    expect(diagnostics.getByRole('heading', { level: 4 }).textContent).toBe('Something not working?');
    expect(groups[1]?.querySelector('.sheet-note')?.textContent).toBe(
      'Copy the details and paste them in an email to help@example.org.',
    );
    const copy = diagnostics.getByRole('button', { name: 'Copy details' });
    const logs = diagnostics.getByRole('button', { name: 'Open logs' });
    expect([copy.className, logs.className]).toEqual(['button secondary', 'button quiet']);
    fireEvent.click(copy);
    fireEvent.click(logs);
    await act(settle);
    expect(props.onCopyDetails).toHaveBeenCalledTimes(1);
    expect(bridge.commands()).toEqual(['app_open_logs']);
  });

  it('discards what was typed, and a sent note, when another section is chosen', async () => {
    installClient({ app_send_support: null });
    renderSheet({ tab: 'help' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'Draft' } });
    fireEvent.click(tab('About'));
    fireEvent.click(tab('Help'));
    expect((screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement).value).toBe('');

    fireEvent.change(screen.getByRole('textbox', { name: 'Your email' }), { target: { value: 'me@example.org' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'Hello' } });
    await act(async () => {
      screen.getByRole('button', { name: 'Send' }).click();
      await settle();
    });
    expect(screen.getByRole('status').textContent).toBe("Thanks, it's sent. We reply by email.");
    fireEvent.click(tab('Toys'));
    fireEvent.click(tab('Help'));
    expect(screen.getByRole('button', { name: 'Send' })).toBeTruthy();
  });
});

describe('About', () => {
  const available: UpdateState = { phase: 'available', supported: true, version: '0.4.0' };

  it.each([
    ['no update state', undefined],
    ['an unsupported updater', { phase: 'idle', supported: false } as UpdateState],
  ])('with %s shows the version line alone', (_, update) => {
    renderSheet({ tab: 'about', update, version: '0.3.5' });
    expect(groupTexts()).toEqual(['Tumblora 0.3.5']);
    expect(panel().querySelector('button')).toBeNull();
  });

  it.each([
    ['idle', { phase: 'idle' }, 'Tumblora 0.3.5', 'Check for updates', 'button secondary', false, 'update_check'],
    ['checking', { phase: 'checking' }, 'Checking for updates…', 'Check for updates', 'button secondary', true, null],
    ['current', { phase: 'current' }, 'Tumblora 0.3.5 is up to date.', 'Check for updates', 'button secondary', false, 'update_check'],
    ['available', available, 'Tumblora 0.4.0 is ready.', 'Restart to update', 'button primary', false, 'update_install'],
    [
      'available after a failed install',
      { ...available, error: "The update didn't install. Try again later." },
      "Tumblora 0.4.0 is ready. The update didn't install. Try again later.",
      'Restart to update',
      'button primary',
      false,
      'update_install',
    ],
    ['downloading', { ...available, phase: 'downloading', progress: 0.125 }, 'Downloading Tumblora 0.4.0… 13%', 'Restart to update', 'button primary', true, null],
    [
      'error',
      { phase: 'error', error: "Couldn't check for updates. Try again later." },
      "Couldn't check for updates. Try again later.",
      'Check for updates',
      'button secondary',
      false,
      'update_check',
    ],
  ])('in phase %s shows its line and its one button', async (_, fields, line, label, classes, disabled, command) => {
    const bridge = installClient({ update_check: null, update_install: rejectWith('No update is ready.') });
    renderSheet({ tab: 'about', version: '0.3.5', update: { supported: true, ...fields } as UpdateState });
    const group = panel().querySelector('.settings-group') as HTMLElement;
    expect(within(group).getByRole('heading', { level: 4 }).textContent).toBe('Updates');
    const status = within(group).getByRole('status');
    expect([status.className, status.textContent]).toEqual(['sheet-note', line]);
    const buttons = within(group).getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual([label]);
    const button = buttons[0] as HTMLButtonElement;
    expect([button.className, button.disabled]).toEqual([classes, disabled]);
    fireEvent.click(button);
    await act(settle);
    expect(bridge.commands()).toEqual(command ? [command] : []);
    // A refused install is not reported by the page.
    expect(document.body.textContent).not.toContain('No update is ready.');
  });
});
