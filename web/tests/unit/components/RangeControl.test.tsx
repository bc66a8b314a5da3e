import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RangeControl } from '../../../src/components/RangeControl.tsx';
import { rangeFill, roundHalfUp } from '../../../src/components/rangeFill.ts';

afterEach(cleanup);

const slider = () => screen.getByRole<HTMLInputElement>('slider');
const readOut = () => document.querySelector('.control-value output')?.textContent;

describe('rangeFill', () => {
  it.each([
    [50, 0, 100, '50%'],
    [0, 0, 100, '0%'],
    [100, 0, 100, '100%'],
    [75, 50, 250, '12.5%'],
    [5, 5, 5, '0%'],
    [7, 5, 5, '0%'],
    [3, 10, 0, '0%'],
    [150, 0, 100, '100%'],
    [-20, 0, 100, '0%'],
    [Number.NaN, 0, 100, '0%'],
  ])('value %d from %d to %d fills %s', (value, min, max, fill) => {
    expect(rangeFill(value, min, max)).toBe(fill);
  });
});

describe('roundHalfUp', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [2.49, 2],
    [12.5, 13],
    [-0.6, -1],
  ])('%d gives %d', (value, rounded) => {
    expect(roundHalfUp(value)).toBe(rounded);
  });
});

describe('RangeControl', () => {
  it('defaults to 0 to 100 in steps of 1 with a "%" read-out', () => {
    render(<RangeControl label="Volume" value={42.5} onChange={() => {}} />);
    expect([slider().min, slider().max, slider().step]).toEqual(['0', '100', '1']);
    expect(readOut()).toBe('43%');
    expect(slider().style.getPropertyValue('--range-fill')).toBe('42.5%');
    expect(screen.getByLabelText('Volume')).toBe(slider());
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('fills nothing, and still renders, when minimum equals maximum', () => {
    render(<RangeControl label="Fixed" value={5} min={5} max={5} onChange={() => {}} />);
    expect(slider().style.getPropertyValue('--range-fill')).toBe('0%');
  });

  it('reports every input at once and offers Reset, disabled with the control', () => {
    const onChange = vi.fn();
    const onReset = vi.fn();
    const { rerender } = render(<RangeControl label="Size" value={100} min={50} max={250} step={5} unit="" onChange={onChange} onReset={onReset} />);
    fireEvent.change(slider(), { target: { value: '105' } });
    fireEvent.change(slider(), { target: { value: '110' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(onChange.mock.calls).toEqual([[105], [110]]);
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(readOut()).toBe('110');

    rerender(<RangeControl label="Size" value={100} min={50} max={250} disabled onChange={onChange} onReset={onReset} />);
    expect(slider().disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Reset' }).disabled).toBe(true);
  });

  it('holds its own value while dragged and takes the latest given value on release', () => {
    const props = { label: 'Speed', onChange: () => {} };
    const { rerender } = render(<RangeControl {...props} value={20} />);
    fireEvent.pointerDown(slider());
    fireEvent.change(slider(), { target: { value: '30' } });
    rerender(<RangeControl {...props} value={25} />);
    expect([slider().value, readOut()]).toEqual(['30', '30%']);
    rerender(<RangeControl {...props} value={27} />);
    fireEvent.pointerUp(slider());
    expect([slider().value, readOut()]).toEqual(['27', '27%']);

    // Without a drag, a new value shows at once; losing focus also ends a drag.
    rerender(<RangeControl {...props} value={60} />);
    expect(slider().value).toBe('60');
    fireEvent.pointerDown(slider());
    rerender(<RangeControl {...props} value={70} />);
    expect(slider().value).toBe('60');
    fireEvent.blur(slider());
    expect(slider().value).toBe('70');
  });
});
