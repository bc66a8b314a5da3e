import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OptionControls } from '../../../src/features/looks/OptionControls.tsx';
import { optionLayout } from '../../../src/features/looks/optionLayout.ts';
import type { ToyOption } from '../../../src/types/bridge.ts';

afterEach(cleanup);

const choices = (count: number) =>
  Array.from({ length: count }, (_, index) => ({ id: `c${index + 1}`, label: `Choice ${index + 1}` }));

const choiceOption = (count: number): ToyOption => ({
  id: 'shape',
  label: 'Shape',
  kind: 'choice',
  value: 'c2',
  default: 'c1',
  group: 'layout',
  choices: choices(count),
});

const keysOption: ToyOption = { id: 'keys', label: 'Keys', kind: 'int', value: 2, default: 1, min: 1, max: 4, step: 2, group: 'layout' };
const speedOption: ToyOption = { id: 'speed', label: 'Speed', kind: 'range', value: 40, default: 40, min: 0, max: 100, step: 5, unit: ' rpm', group: 'feel' };

describe('option layouts', () => {
  it.each([
    ['range', { kind: 'range' }, 'range'],
    ['int', { kind: 'int' }, 'stepper'],
    ['a choice of none', { kind: 'choice', choices: [] }, 'segmented'],
    ['2 choices', { kind: 'choice', choices: choices(2) }, 'segmented'],
    ['3 choices', { kind: 'choice', choices: choices(3) }, 'segmented'],
    ['4 choices', { kind: 'choice', choices: choices(4) }, 'segmented'],
    ['5 choices', { kind: 'choice', choices: choices(5) }, 'dropdown'],
    ['9 choices', { kind: 'choice', choices: choices(9) }, 'dropdown'],
    ['any other kind, 3 choices', { kind: 'style', choices: choices(3) }, 'segmented'],
  ] as const)('%s: %s', (_, option, layout) => {
    expect(optionLayout(option)).toBe(layout);
  });

  it.each([2, 3, 4])('%i choices render as a segmented row of that many equal columns', (count) => {
    const onChange = vi.fn();
    render(<OptionControls options={[choiceOption(count)]} onChange={onChange} />);
    const group = screen.getByRole('group', { name: 'Shape' });
    expect(group.className).toBe('segmented');
    expect(group.style.gridTemplateColumns).toBe(`repeat(${count}, minmax(0, 1fr))`);
    const buttons = within(group).getAllByRole('button');
    expect(buttons.map((b) => b.getAttribute('aria-pressed'))).toEqual(
      choices(count).map((c) => String(c.id === 'c2')),
    );
    fireEvent.click(buttons[0]);
    expect(onChange.mock.calls).toEqual([['shape', 'c1']]);
    expect(screen.queryByRole('combobox')).toBeNull();
  });

  it.each([5, 7])('%i choices render as a drop-down list', (count) => {
    const onChange = vi.fn();
    render(<OptionControls options={[choiceOption(count)]} onChange={onChange} />);
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Shape' });
    expect(select.value).toBe('c2');
    expect([...select.options].map((o) => [o.value, o.text])).toEqual(choices(count).map((c) => [c.id, c.label]));
    fireEvent.change(select, { target: { value: 'c5' } });
    expect(onChange.mock.calls).toEqual([['shape', 'c5']]);
    expect(screen.queryByRole('group')).toBeNull();
  });
});

describe('integer stepper', () => {
  it.each([
    [1, true, false],
    [2, false, false],
    [4, false, true],
  ])('at %i: Fewer disabled %s, More disabled %s; steps are always 1', (value, fewerOff, moreOff) => {
    const onChange = vi.fn();
    render(<OptionControls options={[{ ...keysOption, value }]} onChange={onChange} />);
    const group = screen.getByRole('group', { name: 'Keys' });
    expect(group.className).toBe('stepper');
    expect(group.querySelector('output')?.textContent).toBe(String(value));
    const fewer = screen.getByRole<HTMLButtonElement>('button', { name: 'Fewer: Keys' });
    const more = screen.getByRole<HTMLButtonElement>('button', { name: 'More: Keys' });
    expect([fewer.disabled, more.disabled]).toEqual([fewerOff, moreOff]);
    fireEvent.click(fewer);
    fireEvent.click(more);
    expect(onChange.mock.calls).toEqual([fewerOff ? null : ['keys', value - 1], moreOff ? null : ['keys', value + 1]].filter(Boolean));
  });
});

describe('range option', () => {
  it('is a slider with the option bounds, its unit, and Reset only away from the default', () => {
    const onChange = vi.fn();
    const { rerender } = render(<OptionControls options={[speedOption]} onChange={onChange} />);
    const slider = screen.getByRole<HTMLInputElement>('slider', { name: 'Speed' });
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(['0', '100', '5', '40']);
    expect(screen.getByText('40 rpm').tagName).toBe('OUTPUT');
    expect(screen.queryByRole('button', { name: 'Reset' })).toBeNull();

    rerender(<OptionControls options={[{ ...speedOption, value: 55 }]} onChange={onChange} />);
    fireEvent.change(slider, { target: { value: '60' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(onChange.mock.calls).toEqual([
      ['speed', 60],
      ['speed', null],
    ]);
  });

  it.each([
    ['without a unit shows none', undefined, '40'],
    ['with its own unit shows it', ' rpm', '40 rpm'],
    ['with an empty unit shows none', '', '40'],
  ])('%s', (_, unit, text) => {
    const option = { ...speedOption, unit };
    if (unit === undefined) delete (option as { unit?: string }).unit;
    render(<OptionControls options={[option]} onChange={() => {}} />);
    expect(screen.getByRole('slider').closest('.range-control')?.querySelector('output')?.textContent).toBe(text);
  });

  it('disables every editor with the control', () => {
    render(<OptionControls options={[speedOption, keysOption, choiceOption(3), { ...choiceOption(6), id: 'size', label: 'Size' }]} disabled onChange={() => {}} />);
    const controls = [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement | HTMLSelectElement>('button, input, select')];
    expect(controls.length).toBeGreaterThan(5);
    expect(controls.every((control) => control.disabled)).toBe(true);
  });
});
