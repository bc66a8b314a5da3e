import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DesktopList } from '../../../src/features/collection/DesktopList.tsx';
import { builtinByType } from '../../../src/rules/builtinCatalog.ts';
import type { ColorSlot, ToyInstance } from '../../../src/types/bridge.ts';

afterEach(cleanup);

const slot = (id: string, value: string, defaultValue = value): ColorSlot => ({ id, label: id, value, default: defaultValue });
const toy = (id: string, type: string, extra: Partial<ToyInstance> = {}): ToyInstance => ({
  id,
  type,
  scale: 1,
  volume: 1,
  sound: true,
  hidden: false,
  rotation: [0, 0, 0, 1],
  colors: [],
  options: [],
  ...extra,
});
const thumbnail = 'data:image/png;base64,iVBORw0KGgoTHUMB';
const list = (toys: ToyInstance[], extra: { allHidden?: boolean; selectedId?: string } = {}) => {
  const onSelect = vi.fn();
  const onBrowse = vi.fn();
  render(
    <DesktopList
      toys={toys}
      definitions={builtinByType}
      thumbnails={{ '2': thumbnail }}
      selectedId={extra.selectedId}
      allHidden={extra.allHidden ?? false}
      onSelect={onSelect}
      onBrowse={onBrowse}
    />,
  );
  return { onSelect, onBrowse };
};
const rowTexts = () => [...document.querySelectorAll('.desktop-row-copy > span')].map((line) => line.textContent);
const marks = () =>
  screen.getAllByRole('button').map((row) => [...row.querySelectorAll('svg[aria-label]')].map((icon) => icon.getAttribute('aria-label')));

describe('DesktopList', () => {
  it('invites to the library while the desk is empty', () => {
    const { onBrowse } = list([]);
    const empty = document.querySelector('.empty-state') as HTMLElement;
    expect(empty.querySelector('h2')?.textContent).toBe('A little quiet here.');
    expect(empty.querySelector('p')?.innerHTML).toBe('Pick something to spin, click, or pop.<br>Your desktop has room for a little play.');
    const picture = empty.querySelector('img') as HTMLImageElement;
    expect([picture.getAttribute('src'), picture.alt, picture.width, picture.height]).toEqual([builtinByType.get('spinner')?.image, '', 180, 180]);
    const browse = screen.getByRole('button', { name: 'Browse the Library' });
    expect(browse.className).toBe('button primary');
    expect(browse.querySelector('svg')).not.toBeNull();
    fireEvent.click(browse);
    expect(onBrowse).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.desktop-list')).toBeNull();
  });

  it('numbers the toys of each type in list order and names an unknown type by its id', () => {
    const { onSelect } = list([toy('1', 'spinner'), toy('2', 'knob'), toy('3', 'spinner'), toy('4', 'retired-toy'), toy('5', 'retired-toy')], {
      selectedId: '3',
    });
    const rows = screen.getAllByRole('button');
    expect(rows.map((row) => row.getAttribute('aria-label'))).toEqual([
      'Edit Spinner 1',
      'Edit Knob 1',
      'Edit Spinner 2',
      'Edit retired-toy 1',
      'Edit retired-toy 2',
    ]);
    expect(rows.map((row) => row.className)).toEqual(['desktop-row', 'desktop-row', 'desktop-row selected', 'desktop-row', 'desktop-row']);
    expect(rows.map((row) => row.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'true', 'false', 'false']);
    // The thumbnail wins over the toy's picture; a type without a definition has only the placeholder.
    expect(rows.map((row) => row.querySelector('img')?.getAttribute('src') ?? row.querySelector('.desktop-preview-placeholder')?.getAttribute('aria-hidden'))).toEqual([
      builtinByType.get('spinner')?.image,
      thumbnail,
      builtinByType.get('spinner')?.image,
      'true',
      'true',
    ]);
    fireEvent.click(rows[1]);
    expect(onSelect.mock.calls).toEqual([['2']]);
  });

  it('renumbers when a toy goes', () => {
    list([toy('3', 'spinner'), toy('2', 'knob')]);
    expect(screen.getAllByRole('button').map((row) => row.getAttribute('aria-label'))).toEqual(['Edit Spinner 1', 'Edit Knob 1']);
  });

  it('marks muted and hidden toys, and every toy hidden while all are', () => {
    const toys = [toy('1', 'spinner'), toy('2', 'knob', { sound: false }), toy('3', 'popit', { hidden: true, sound: false })];
    list(toys);
    expect(marks()).toEqual([[], ['Muted'], ['Muted', 'Hidden']]);
    expect(rowTexts()).toEqual(['As it comes', 'As it comes', 'hidden']);
    cleanup();
    list(toys, { allHidden: true });
    expect(marks()).toEqual([['Hidden'], ['Muted', 'Hidden'], ['Muted', 'Hidden']]);
    expect(rowTexts()).toEqual(['hidden', 'hidden', 'hidden']);
  });

  it('shows up to four colour dots after the name while any colour differs from its default', () => {
    const changed = [slot('a', '#ff0000', '#ffffff'), slot('b', '#00FF00'), slot('c', '#0000ff'), slot('d', '#111111'), slot('e', '#222222')];
    list([toy('1', 'clicker', { colors: changed }), toy('2', 'clicker', { colors: [slot('a', '#FFFFFF', '#ffffff')] })]);
    const rows = screen.getAllByRole('button');
    const dots = rows[0].querySelector('strong > .row-swatches') as HTMLElement;
    expect(dots.getAttribute('aria-label')).toBe('Custom colors');
    expect([...dots.querySelectorAll('i')].map((dot) => dot.style.background)).toEqual([
      'rgb(255, 0, 0)',
      'rgb(0, 255, 0)',
      'rgb(0, 0, 255)',
      'rgb(17, 17, 17)',
    ]);
    expect(rows[1].querySelector('.row-swatches')).toBeNull();
    // Colours are shown by the dots, never named in the summary.
    expect(rowTexts()).toEqual(['As it comes', 'As it comes']);
  });

  it('shows a toy whose parts are malformed with what it can read', () => {
    const odd = { ...toy('1', 'spinner'), colors: 'red', options: { keys: 4 }, rotation: 'sideways', sound: undefined } as unknown as ToyInstance;
    list([odd, null as unknown as ToyInstance]);
    expect(screen.getAllByRole('button').map((row) => row.getAttribute('aria-label'))).toEqual(['Edit Spinner 1']);
    expect(rowTexts()).toEqual(['As it comes']);
    // Only a sound that is off marks the toy muted.
    expect(marks()).toEqual([[]]);
  });
});
