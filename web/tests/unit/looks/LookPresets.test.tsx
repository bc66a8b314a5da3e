import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LookPresets } from '../../../src/features/looks/LookPresets.tsx';
import { lookPieBackground } from '../../../src/features/looks/lookPieBackground.ts';
import { clicker, withColors, withOptions } from './toys.ts';

afterEach(cleanup);

const chips = () => screen.getAllByRole('radio');
const checked = () => chips().filter((chip) => chip.getAttribute('aria-checked') === 'true').map((chip) => chip.textContent);

describe('lookPieBackground', () => {
  it.each([
    [['#111111', '#222222'], 'conic-gradient(#111111 0% 50%, #222222 50% 100%)'],
    [['#111111'], 'conic-gradient(#111111 0% 100%)'],
    [
      ['#111111', '#222222', '#333333', '#444444', '#555555'],
      'conic-gradient(#111111 0% 25%, #222222 25% 50%, #333333 50% 75%, #444444 75% 100%)',
    ],
  ])('%j', (colors, background) => {
    expect(lookPieBackground(colors)).toBe(background);
  });
});

describe('LookPresets', () => {
  it('shows Original and the presets of its kind, as a labelled radio group', () => {
    render(<LookPresets toy={clicker} kind="style" onPreset={() => {}} />);
    expect(screen.getByRole('radiogroup', { name: 'Presets' }).className).toBe('look-presets');
    expect(chips().map((chip) => chip.textContent)).toEqual(['Original', 'Macro pad', 'Panic key']);
    expect(checked()).toEqual(['Original']);
    cleanup();
    render(<LookPresets toy={clicker} kind="palette" onPreset={() => {}} />);
    expect(screen.getByRole('radiogroup', { name: 'Palettes' })).toBeTruthy();
    expect(chips().map((chip) => chip.textContent)).toEqual(['Original', 'Ember', 'Plain']);
  });

  it.each([
    ['style', clicker, ['Original']],
    ['style', withColors(clicker, { body: '#000000' }), ['Original']],
    ['style', withOptions(clicker, { keys: 4, feel: 'clicky' }), ['Macro pad']],
    ['style', withOptions(clicker, { keys: 3 }), []],
    ['palette', withOptions(clicker, { keys: 3 }), ['Original']],
    ['palette', withColors(clicker, { body: '#FF6A3D', glow: '#ffd166' }), ['Ember']],
    ['palette', withColors(clicker, { body: '#123456' }), []],
  ] as const)('%s chips: the current one follows the toy (%#)', (kind, toy, current) => {
    render(<LookPresets toy={toy} kind={kind} onPreset={() => {}} />);
    expect(checked()).toEqual(current);
    for (const chip of chips()) {
      expect(chip.classList.contains('selected')).toBe(chip.getAttribute('aria-checked') === 'true');
    }
  });

  it('reports the preset command of the chip clicked', () => {
    const onPreset = vi.fn();
    render(<LookPresets toy={withOptions(clicker, { keys: 4 })} kind="style" onPreset={onPreset} />);
    fireEvent.click(screen.getByRole('radio', { name: 'Macro pad' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Original' }));
    expect(onPreset.mock.calls).toEqual([
      [
        {
          kind: 'preset',
          id: '7',
          options: { keys: 4 },
          colors: { body: '#1c1d21', keys: '#E63946', glow: null, base: null, trim: null },
        },
      ],
      [{ kind: 'preset', id: '7', options: { keys: null, feel: null }, colors: {} }],
    ]);
  });

  it('shows pies of at most four slot colours without images, pictures with them', () => {
    render(<LookPresets toy={clicker} kind="palette" onPreset={() => {}} />);
    const ember = screen.getByRole('radio', { name: 'Ember' });
    expect(ember.className).toBe('look-chip');
    const expected = document.createElement('i');
    expected.style.background = lookPieBackground(['#ff6a3d', '#1c1d21', '#ffd166', '#5b6068']);
    expect(ember.querySelector<HTMLElement>('.look-pie')?.style.background).toBe(expected.style.background);
    cleanup();

    const images = { original: './assets/preview.png', 'macro-pad': 'data:image/png;base64,AAAA' };
    render(<LookPresets toy={clicker} kind="style" images={images} onPreset={() => {}} />);
    const [original, macro, panic] = chips();
    expect(original.className).toBe('look-chip pictured selected');
    expect(original.querySelector('.look-image img')?.getAttribute('src')).toBe('./assets/preview.png');
    expect(macro.querySelector('.look-image img')?.getAttribute('draggable')).toBe('false');
    expect(panic.querySelector('.look-image')?.innerHTML).toBe('');
    expect(panic.querySelector('.look-pie')).toBeNull();
  });

  it('disables every chip with the control', () => {
    render(<LookPresets toy={clicker} kind="style" disabled onPreset={() => {}} />);
    expect(chips().every((chip) => (chip as HTMLButtonElement).disabled)).toBe(true);
  });
});
