import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateReadyAside } from '../../../src/features/settings/UpdateReadyAside.tsx';
import { UsageAsk } from '../../../src/features/settings/UsageAsk.tsx';
import type { UpdateState } from '../../../src/types/bridge.ts';
import { rejectWith, settle } from '../support/recordingBridge.ts';
import { argsOf, installClient, removeClient } from './settingsClient.ts';

afterEach(() => {
  cleanup();
  removeClient();
});

describe('UsageAsk', () => {
  it('asks in a bottom-left notice', () => {
    render(<UsageAsk />);
    const notice = screen.getByRole('complementary', { name: 'Help improve Tumblora' });
    expect(notice.className).toBe('telemetry-ask');
    expect(notice.querySelector('strong')?.textContent).toBe('Help make Tumblora better?');
    expect(notice.querySelector('p')?.textContent).toBe(
      'Share anonymous usage: which toys you play with and when something breaks. No personal info, and you can turn it off in Settings.',
    );
    const buttons = [...notice.querySelectorAll('.sheet-actions button')];
    expect(buttons.map((button) => [button.textContent, button.className])).toEqual([
      ['No thanks', 'button quiet'],
      ['Share', 'button primary'],
    ]);
  });

  it.each([
    ['No thanks', 'denied'],
    ['Share', 'granted'],
  ])('"%s" answers telemetry_consent with %s', async (label, consent) => {
    const bridge = installClient({ telemetry_consent: null });
    render(<UsageAsk />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    await act(settle);
    expect(argsOf(bridge, 'telemetry_consent')).toEqual([{ consent }]);
  });

  it('reports no failure of the answer, and does nothing outside the application', async () => {
    installClient({ telemetry_consent: rejectWith('Permission denied') });
    render(<UsageAsk />);
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    await act(settle);
    removeClient();
    fireEvent.click(screen.getByRole('button', { name: 'No thanks' }));
    await act(settle);
    expect(document.body.textContent).not.toContain('Permission denied');
  });
});

describe('UpdateReadyAside', () => {
  const ready: UpdateState = { phase: 'available', supported: true, version: '0.4.0' };

  it.each([
    ['ready', ready, 'Restart to update. Your toys come back where they were.', false],
    ['downloading', { ...ready, phase: 'downloading', progress: 0.125 }, 'Downloading… 13%', true],
    ['after a failed install', { ...ready, error: "The update didn't install. Try again later." }, "The update didn't install. Try again later.", false],
  ] as const)('%s', (_, update, paragraph, disabled) => {
    render(<UpdateReadyAside update={update as UpdateState} onLater={() => {}} />);
    const notice = screen.getByRole('complementary', { name: 'Update ready' });
    expect(notice.className).toBe('telemetry-ask');
    expect(notice.querySelector('strong')?.textContent).toBe('Tumblora 0.4.0 is ready');
    expect(notice.querySelector('p')?.textContent).toBe(paragraph);
    const buttons = [...notice.querySelectorAll<HTMLButtonElement>('.sheet-actions button')];
    expect(buttons.map((button) => [button.textContent, button.className, button.disabled])).toEqual([
      ['Later', 'button quiet', disabled],
      ['Restart to update', 'button primary', disabled],
    ]);
  });

  it('"Later" puts it off and "Restart to update" installs', async () => {
    const bridge = installClient({ update_install: null });
    const onLater = vi.fn();
    render(<UpdateReadyAside update={ready} onLater={onLater} />);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(onLater).toHaveBeenCalledTimes(1);
    expect(bridge.commands()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Restart to update' }));
    await act(settle);
    expect(bridge.commands()).toEqual(['update_install']);
  });
});
