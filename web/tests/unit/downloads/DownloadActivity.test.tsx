import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DownloadActivity } from '../../../src/features/downloads/DownloadActivity.tsx';
import type { ContentListEntry, DownloadPhase } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';

afterEach(cleanup);

function definition(id: string, name: string, phase?: DownloadPhase, progress = 0): LibraryDefinition {
  const download = phase ? ({ id, name, phase, progress, installed: phase === 'installed' } as ContentListEntry) : undefined;
  return { id, type: id, name, download } as LibraryDefinition;
}

const definitions = [
  definition('spinner', 'Spinner'),
  definition('orbit', 'Orbit', 'downloading', 0.425),
  definition('marble', 'Marble', 'installed'),
  definition('abacus', 'Abacus', 'error'),
  definition('gear', 'Gear', 'verifying', 1),
  definition('prism', 'Prism', 'update'),
  definition('pebble', 'Pebble', 'available'),
];

describe('DownloadActivity', () => {
  it('lists running and failed downloads in list order, with a status line each', () => {
    render(<DownloadActivity definitions={definitions} onSelect={() => {}} onCancel={() => {}} />);
    const list = screen.getByRole('region', { name: 'Downloads' });
    expect(list.className).toBe('download-activity');
    const rows = [...list.querySelectorAll('.download-activity-row')];
    expect(rows.map((row) => row.getAttribute('data-toy-id'))).toEqual(['orbit', 'abacus', 'gear']);
    expect(screen.getAllByRole('status').map((line) => line.textContent)).toEqual([
      'Downloading 43%',
      'Download failed',
      'Downloading 100%',
    ]);
  });

  it('offers Cancel for running downloads only, and shows the toy on its name', () => {
    const onSelect = vi.fn();
    const onCancel = vi.fn();
    render(<DownloadActivity definitions={definitions} onSelect={onSelect} onCancel={onCancel} />);
    expect(screen.getAllByRole('button', { name: /^Cancel download for / }).map((b) => b.textContent)).toEqual([
      'Cancel',
      'Cancel',
    ]);
    expect(screen.queryByRole('button', { name: 'Cancel download for Abacus' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Cancel download for Gear' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show Abacus' }));
    expect(onCancel.mock.calls).toEqual([['gear']]);
    expect(onSelect.mock.calls).toEqual([['abacus']]);
  });

  it('renders nothing while no download runs or failed', () => {
    const { container } = render(
      <DownloadActivity definitions={definitions.filter((d) => !['orbit', 'abacus', 'gear'].includes(d.id))} onSelect={() => {}} onCancel={() => {}} />,
    );
    expect(container.innerHTML).toBe('');
  });
});
