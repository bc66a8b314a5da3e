import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToyCard } from '../../../src/features/collection/ToyCard.tsx';
import type { DownloadPhase } from '../../../src/types/bridge.ts';
import { family, model } from './fixtures.ts';

afterEach(cleanup);

const picture = 'data:image/png;base64,iVBORw0KGgo';
const shownLines = () => [...document.querySelectorAll('.toy-source')].map((line) => line.textContent);

describe('ToyCard', () => {
  it('is one pressable card naming the family, with the shown model in its title', () => {
    const onSelect = vi.fn();
    const toy = model('spinner', 'Spinner', undefined, picture);
    render(<ToyCard toy={toy} result={family('Spinners', [toy])} selected onSelect={onSelect} />);
    const card = screen.getByRole('button', { name: 'Select Spinners' });
    expect(card.className).toBe('toy-card selected');
    expect(card.getAttribute('aria-pressed')).toBe('true');
    expect(card.title).toBe('Model: Spinner');
    expect([...card.children].map((part) => part.className)).toEqual(['toy-card-image', 'toy-card-name', 'toy-card-hint']);
    const image = card.querySelector('.toy-card-image img') as HTMLImageElement;
    expect([image.getAttribute('src'), image.alt, image.width, image.height, image.draggable]).toEqual([picture, '', 180, 104, false]);
    expect(card.querySelector('.toy-card-hint')?.textContent).toBe('Spinner subtitle');
    fireEvent.click(card);
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it('shows "Preview unavailable" without a picture and counts the models of a family', () => {
    const toy = model('orbit', 'Orbit', 'available');
    render(<ToyCard toy={toy} result={family('Spinners', [model('spinner', 'Spinner'), toy, model('gyro', 'Gyro')])} selected={false} onSelect={() => {}} />);
    const card = screen.getByRole('button', { name: 'Select Spinners' });
    expect(card.className).toBe('toy-card');
    expect(card.getAttribute('aria-pressed')).toBe('false');
    expect(card.querySelector('.toy-card-image')?.innerHTML).toBe('<span class="preview-placeholder">Preview unavailable</span>');
    expect(card.querySelector('.model-count')?.textContent).toBe('3 models');
  });

  it('shows no model count for a family of one', () => {
    const toy = model('spinner', 'Spinner');
    render(<ToyCard toy={toy} result={family('Spinner', [toy])} selected={false} onSelect={() => {}} />);
    expect(document.querySelector('.model-count')).toBeNull();
  });

  // The shown toy is always the family's first model here; the phases are those of the family's models.
  it.each<[string, (DownloadPhase | undefined)[], string[]]>([
    ['a built-in toy', [undefined], []],
    ['an available toy', ['available'], []],
    ['an installed toy', ['installed'], []],
    ['a toy that needs a newer application', ['update'], ['Needs a newer Tumblora']],
    ['a download running', ['downloading'], ['Model 0 · Downloading']],
    ['a download being verified', ['verifying'], ['Model 0 · Downloading']],
    ['a failed download', ['error'], ['Model 0 · Download failed']],
    ['another model downloading', ['available', 'downloading'], ['Model 1 · Downloading']],
    ['the first busy model in the family order wins', [undefined, 'downloading', 'error'], ['Model 1 · Downloading']],
    ['a failure before a download', ['installed', 'error', 'verifying'], ['Model 1 · Download failed']],
    ['a busy model outranks the shown toy needing an update', ['update', 'downloading'], ['Model 1 · Downloading']],
    ['another model needing an update says nothing', ['available', 'update'], []],
  ])('download line: %s', (_case, phases, lines) => {
    const versions = phases.map((phase, index) => model(`model-${index}`, `Model ${index}`, phase));
    render(<ToyCard toy={versions[0]} result={family('Spinners', versions)} selected={false} onSelect={() => {}} />);
    expect(shownLines()).toEqual(lines);
  });
});
