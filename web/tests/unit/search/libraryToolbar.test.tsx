import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LibraryToolbar } from '../../../src/features/library/LibraryToolbar.tsx';

afterEach(cleanup);

function show(query: string, everyModel = false) {
  const onQuery = vi.fn();
  const onEveryModel = vi.fn();
  render(<LibraryToolbar query={query} onQuery={onQuery} everyModel={everyModel} onEveryModel={onEveryModel} />);
  return { onQuery, onEveryModel };
}

describe('LibraryToolbar', () => {
  it('is a labelled search region whose field takes at most 240 characters', () => {
    show('');
    expect(screen.getByRole('search', { name: 'Find toys' })).toBeTruthy();
    const field = screen.getByLabelText('Search toys');
    expect(field.id).toBe('toy-search');
    expect(field.getAttribute('type')).toBe('search');
    expect(field.getAttribute('placeholder')).toBe('Search toys');
    expect(field.getAttribute('maxlength')).toBe('240');
  });

  it('reports every edit with the whole text', () => {
    const { onQuery } = show('spi');
    fireEvent.change(screen.getByLabelText('Search toys'), { target: { value: 'spin' } });
    expect(onQuery).toHaveBeenCalledWith('spin');
  });

  it.each([
    ['', false],
    ['   ', true],
    ['knob', true],
  ])('query %j shows Clear search: %s', (query, shown) => {
    const { onQuery } = show(query);
    const clear = screen.queryByRole('button', { name: 'Clear search' });
    expect(Boolean(clear)).toBe(shown);
    if (clear) {
      fireEvent.click(clear);
      expect(onQuery).toHaveBeenCalledWith('');
    }
  });

  it('switches Every model', () => {
    const { onEveryModel } = show('', true);
    const toggle = screen.getByRole('switch');
    expect(toggle).toHaveProperty('checked', true);
    expect(screen.getByText('Every model')).toBeTruthy();
    fireEvent.click(toggle);
    expect(onEveryModel).toHaveBeenCalledWith(false);
  });
});
