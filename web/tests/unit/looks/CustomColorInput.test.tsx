import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CustomColorInput } from '../../../src/features/looks/CustomColorInput.tsx';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const input = () => screen.getByLabelText<HTMLInputElement>('Custom color');
const pick = (color: string) => fireEvent.change(input(), { target: { value: color } });
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('CustomColorInput', () => {
  it('shows the picked colour until focus leaves, then the slot colour again', () => {
    render(<CustomColorInput value="#f2f2f2" onChange={() => {}} />);
    expect(input().value).toBe('#f2f2f2');
    pick('#123456');
    expect(input().value).toBe('#123456');
    fireEvent.blur(input());
    expect(input().value).toBe('#f2f2f2');
    expect(screen.getByTitle('Custom color').className).toBe('palette-custom');
  });

  it('sends a burst at most once per 50 ms, the last colour always', async () => {
    const onChange = vi.fn();
    render(<CustomColorInput value="#f2f2f2" onChange={onChange} />);
    pick('#000001');
    await wait(10);
    pick('#000002');
    await wait(10);
    pick('#000003');
    expect(onChange.mock.calls).toEqual([['#000001']]);
    await wait(29);
    expect(onChange).toHaveBeenCalledTimes(1);
    await wait(1);
    expect(onChange.mock.calls).toEqual([['#000001'], ['#000003']]);
    await wait(500);
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('sends the waiting colour when the palette closes within the 50 ms', async () => {
    const onChange = vi.fn();
    const { unmount } = render(<CustomColorInput value="#f2f2f2" onChange={onChange} />);
    pick('#000001');
    await wait(20);
    pick('#000002');
    // Closing the palette takes the focus from the input before the input goes away.
    fireEvent.blur(input());
    unmount();
    await wait(500);
    expect(onChange.mock.calls).toEqual([['#000001'], ['#000002']]);
  });

  it('drops the waiting colour when it goes away without losing focus (the toy changed)', async () => {
    const onChange = vi.fn();
    const { unmount } = render(<CustomColorInput value="#f2f2f2" onChange={onChange} />);
    pick('#000001');
    await wait(20);
    pick('#000002');
    unmount();
    await wait(500);
    expect(onChange.mock.calls).toEqual([['#000001']]);
  });

  it('is disabled with the control', () => {
    render(<CustomColorInput value="#f2f2f2" disabled onChange={() => {}} />);
    expect(input().disabled).toBe(true);
  });
});
