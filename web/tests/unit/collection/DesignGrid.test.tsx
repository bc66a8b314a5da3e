import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DesignGrid } from '../../../src/features/collection/DesignGrid.tsx';
import type { DesignRecord } from '../../../src/types/bridge.ts';
import { model } from './fixtures.ts';

afterEach(cleanup);

const ownPicture = 'data:image/png;base64,iVBORw0KGgoOWN';
const toyPicture = 'data:image/png;base64,iVBORw0KGgoTOY';
const design = (id: string, name: string, type: string, image?: string): DesignRecord => ({
  id,
  name,
  type,
  scale: 1,
  look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] },
  summary: [],
  ...(image ? { image } : {}),
});

describe('DesignGrid', () => {
  it('shows each design in list order with its picture, else its toy picture, else "No preview"', () => {
    const onSelect = vi.fn();
    const definitions = new Map([['spinner', model('spinner', 'Spinner', undefined, toyPicture)]]);
    render(
      <DesignGrid
        designs={[
          design('b', 'Blue blur', 'spinner', ownPicture),
          design('a', 'Plain', 'spinner'),
          design('c', 'Gone', 'retired', ownPicture),
          design('d', 'Lost', 'retired'),
        ]}
        definitions={definitions}
        selectedId="a"
        onSelect={onSelect}
      />,
    );
    const grid = screen.getByLabelText('Your designs');
    expect(grid.className).toBe('toy-grid');
    const cards = screen.getAllByRole('button');
    expect(cards.map((card) => card.getAttribute('aria-label'))).toEqual([
      'Select design Blue blur',
      'Select design Plain',
      'Select design Gone',
      'Select design Lost',
    ]);
    expect(cards.map((card) => card.getAttribute('aria-pressed'))).toEqual(['false', 'true', 'false', 'false']);
    expect(cards[1].className).toBe('toy-card selected');
    expect(cards.map((card) => card.querySelector('img')?.getAttribute('src') ?? card.querySelector('.preview-placeholder')?.textContent)).toEqual([
      ownPicture,
      toyPicture,
      ownPicture,
      'No preview',
    ]);
    expect(cards.map((card) => card.querySelector('.toy-card-hint')?.textContent)).toEqual([
      'Spinner',
      'Spinner',
      'Unavailable toy',
      'Unavailable toy',
    ]);
    fireEvent.click(cards[2]);
    expect(onSelect.mock.calls).toEqual([['c']]);
  });
});
