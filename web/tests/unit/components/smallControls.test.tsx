import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IconButton } from '../../../src/components/IconButton.tsx';
import { InspectorSection } from '../../../src/components/InspectorSection.tsx';
import { swatchCheckColor, swatchColors } from '../../../src/components/swatches.ts';
import { ToggleControl } from '../../../src/components/ToggleControl.tsx';

afterEach(cleanup);

describe('swatches', () => {
  it('lists the sixteen colours with their check-mark colours', () => {
    expect(swatchColors.map((color) => [color, swatchCheckColor(color)])).toEqual([
      ['#f5f5f2', '#202936'],
      ['#c9ccd1', '#202936'],
      ['#5b6068', '#ffffff'],
      ['#1c1d21', '#ffffff'],
      ['#e63946', '#ffffff'],
      ['#ff6a3d', '#ffffff'],
      ['#ffb703', '#202936'],
      ['#ffd166', '#202936'],
      ['#9be15d', '#202936'],
      ['#2a9d8f', '#ffffff'],
      ['#1fb5c9', '#ffffff'],
      ['#2e5bd6', '#ffffff'],
      ['#7b5cff', '#ffffff'],
      ['#ff7eb6', '#202936'],
      ['#b87333', '#ffffff'],
      ['#c9a24a', '#202936'],
    ]);
  });

  it('draws a dark check on bright colours whatever their letter case', () => {
    expect(swatchCheckColor('#FFFFFF')).toBe('#202936');
    expect(swatchCheckColor('#000000')).toBe('#ffffff');
  });
});

describe('ToggleControl', () => {
  it('is a switch inside its label that reports the new state', () => {
    const onChange = vi.fn();
    render(<ToggleControl label="Bump" checked={false} onChange={onChange} />);
    const toggle = screen.getByRole('switch', { name: 'Bump' });
    expect(toggle.getAttribute('aria-label')).toBeNull();
    expect(toggle.closest('label')?.className).toBe('toggle-control');
    expect(toggle.nextElementSibling?.outerHTML).toBe('<span class="toggle-track" aria-hidden="true"></span>');
    fireEvent.click(toggle);
    expect(onChange.mock.calls).toEqual([[true]]);
  });

  it('keeps a hidden label for assistive technology only', () => {
    render(<ToggleControl label="Toy sound" hideLabel checked disabled onChange={() => {}} />);
    const toggle = screen.getByRole<HTMLInputElement>('switch', { name: 'Toy sound' });
    expect(toggle.closest('label')?.textContent).toBe('');
    expect([toggle.checked, toggle.disabled]).toEqual([true, true]);
  });
});

describe('IconButton', () => {
  it('names itself by its label, as tooltip too', () => {
    const onClick = vi.fn();
    render(<IconButton label="Duplicate" onClick={onClick}><svg /></IconButton>);
    const button = screen.getByRole('button', { name: 'Duplicate' });
    expect([button.className, button.title]).toEqual(['icon-button', 'Duplicate']);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe('InspectorSection', () => {
  it('is a labelled section with a header row and a body', () => {
    render(
      <InspectorSection title="Colors" action={<button type="button">Reset</button>}>
        <p>body</p>
      </InspectorSection>,
    );
    const section = screen.getByRole('region', { name: 'Colors' });
    expect(section.innerHTML).toBe(
      '<div class="section-header"><h3>Colors</h3><button type="button">Reset</button></div>' +
        '<div class="section-body"><p>body</p></div>',
    );
    expect(section.className).toBe('inspector-section');
  });
});
