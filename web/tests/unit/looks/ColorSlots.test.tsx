import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ColorSlots } from '../../../src/features/looks/ColorSlots.tsx';
import { ResetColorsButton } from '../../../src/features/looks/ResetColorsButton.tsx';
import { clicker, withColors } from './toys.ts';

afterEach(cleanup);

const row = (label: string) => screen.getByRole('button', { name: `${label} color` });
const palette = () => screen.queryAllByRole('group');

describe('ColorSlots', () => {
  it('shows one row per slot with its colour, titled in capitals', () => {
    render(<ColorSlots toy={withColors(clicker, { glow: '#abcdef' })} onColors={() => {}} />);
    const glow = row('Glow');
    expect(glow.className).toBe('color-slot-row');
    expect(glow.getAttribute('aria-expanded')).toBe('false');
    expect(glow.querySelector('.color-slot-value')?.getAttribute('title')).toBe('#ABCDEF');
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      'Body color',
      'Keys color',
      'Glow color',
      'Base color',
      'Trim color',
    ]);
  });

  it('opens one palette at a time and closes it on its own row', () => {
    render(<ColorSlots toy={clicker} onColors={() => {}} />);
    fireEvent.click(row('Body'));
    expect(palette().map((group) => group.getAttribute('aria-label'))).toEqual(['Body colors']);
    fireEvent.click(row('Keys'));
    expect(palette().map((group) => group.getAttribute('aria-label'))).toEqual(['Keys colors']);
    expect([row('Body'), row('Keys')].map((r) => r.getAttribute('aria-expanded'))).toEqual(['false', 'true']);
    fireEvent.click(row('Keys'));
    expect(palette()).toEqual([]);
  });

  it('closes its palette when another toy is shown', () => {
    const { rerender } = render(<ColorSlots toy={clicker} onColors={() => {}} />);
    fireEvent.click(row('Body'));
    rerender(<ColorSlots toy={withColors(clicker, { body: '#000000' })} onColors={() => {}} />);
    expect(palette()).toHaveLength(1);
    rerender(<ColorSlots toy={{ ...clicker, id: '8' }} onColors={() => {}} />);
    expect(palette()).toEqual([]);
  });

  it('reports swatches, the custom colour and Original for the open slot, and stays open', () => {
    const onColors = vi.fn();
    render(<ColorSlots toy={withColors(clicker, { keys: '#E63946' })} onColors={onColors} />);
    fireEvent.click(row('Keys'));
    const group = screen.getByRole('group', { name: 'Keys colors' });
    const swatches = group.querySelectorAll('.palette-swatch');
    expect(swatches).toHaveLength(16);
    const pressed = within(group).getByRole('button', { pressed: true });
    expect(pressed.getAttribute('aria-label')).toBe('#e63946');
    expect(pressed.querySelector('svg')?.getAttribute('aria-hidden')).toBe('true');

    fireEvent.click(within(group).getByRole('button', { name: '#2e5bd6' }));
    fireEvent.change(within(group).getByLabelText('Custom color'), { target: { value: '#123456' } });
    fireEvent.click(within(group).getByRole('button', { name: 'Original' }));
    expect(onColors.mock.calls).toEqual([[{ keys: '#2e5bd6' }], [{ keys: '#123456' }], [{ keys: null }]]);
    expect(palette()).toHaveLength(1);
  });

  it('applies the last custom colour when the palette is closed within 50 ms of it', () => {
    vi.useFakeTimers();
    try {
      const onColors = vi.fn();
      render(<ColorSlots toy={clicker} onColors={onColors} />);
      fireEvent.click(row('Glow'));
      const custom = screen.getByLabelText('Custom color');
      custom.focus();
      fireEvent.change(custom, { target: { value: '#101010' } });
      vi.advanceTimersByTime(10);
      fireEvent.change(custom, { target: { value: '#202020' } });
      // Pressing the row takes the focus before the click closes the palette.
      row('Glow').focus();
      fireEvent.click(row('Glow'));
      expect(palette()).toEqual([]);
      vi.advanceTimersByTime(500);
      expect(onColors.mock.calls).toEqual([[{ glow: '#101010' }], [{ glow: '#202020' }]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('disables Original while the slot is at its default, and everything with the control', () => {
    const { rerender } = render(<ColorSlots toy={withColors(clicker, { body: '#F2F2F2' })} onColors={() => {}} />);
    fireEvent.click(row('Body'));
    const original = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Original' });
    expect(original().disabled).toBe(true);
    expect(original().querySelector('i')?.style.background).toBeTruthy();
    rerender(<ColorSlots toy={withColors(clicker, { body: '#000000' })} onColors={() => {}} />);
    expect(original().disabled).toBe(false);
    rerender(<ColorSlots toy={withColors(clicker, { body: '#000000' })} disabled onColors={() => {}} />);
    const controls = [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement>('button, input')];
    expect(controls.every((control) => control.disabled)).toBe(true);
  });
});

describe('ResetColorsButton', () => {
  it('shows only while some slot differs from its default, and resets every slot', () => {
    const onColors = vi.fn();
    const { container, rerender } = render(<ResetColorsButton toy={withColors(clicker, { body: '#F2F2F2' })} onColors={onColors} />);
    expect(container.innerHTML).toBe('');
    rerender(<ResetColorsButton toy={withColors(clicker, { glow: '#000000' })} onColors={onColors} />);
    fireEvent.click(screen.getByRole('button', { name: 'Reset colors' }));
    expect(onColors.mock.calls).toEqual([[{ body: null, keys: null, glow: null, base: null, trim: null }]]);
  });
});
