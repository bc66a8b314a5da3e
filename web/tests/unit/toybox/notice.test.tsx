import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toast } from '../../../src/features/notices/Toast.tsx';
import { noticeShownMs, useNotice } from '../../../src/features/notices/useNotice.ts';

// The notice hook with an error held beside it, as the connection holds one.
function useNoticeWithError() {
  const [error, setError] = useState<string | null>(null);
  const notice = useNotice(error, () => setError(null));
  return { ...notice, error, setError };
}

type Step =
  | ['notice', string]
  | ['error', string | null]
  | ['dismiss']
  | ['wait', number]
  | ['shows', string];

// What the toast would show: the error while there is one, else the notice.
function run(steps: readonly Step[]) {
  const { result } = renderHook(useNoticeWithError);
  for (const step of steps) {
    if (step[0] === 'notice') act(() => result.current.showNotice(step[1]));
    else if (step[0] === 'error') act(() => result.current.setError(step[1]));
    else if (step[0] === 'dismiss') act(() => result.current.dismiss());
    else if (step[0] === 'wait') act(() => vi.advanceTimersByTime(step[1]));
    else expect(result.current.error || result.current.notice, JSON.stringify(steps)).toBe(step[1]);
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('notice timing', () => {
  const cases: [string, Step[]][] = [
    ['a notice lasts 4 s', [['notice', 'Toy duplicated.'], ['wait', noticeShownMs - 1], ['shows', 'Toy duplicated.'], ['wait', 1], ['shows', '']]],
    [
      'a new notice replaces the text and gets its own 4 s',
      [['notice', 'A'], ['wait', 3000], ['notice', 'B'], ['wait', 3999], ['shows', 'B'], ['wait', 1], ['shows', '']],
    ],
    [
      'the same notice set again is seen for a full 4 s after the second time',
      [['notice', 'Toy removed. Undo brings it back.'], ['wait', 3000], ['notice', 'Toy removed. Undo brings it back.'], ['wait', 3999], ['shows', 'Toy removed. Undo brings it back.'], ['wait', 1], ['shows', '']],
    ],
    [
      'an error has no timer',
      [['error', 'That action could not be completed.'], ['wait', 60_000], ['shows', 'That action could not be completed.']],
    ],
    [
      'a notice set while an error shows waits, then shows for its full 4 s once the error is closed',
      [['error', 'E'], ['notice', 'Design deleted.'], ['wait', 10_000], ['shows', 'E'], ['dismiss'], ['shows', 'Design deleted.'], ['wait', 3999], ['shows', 'Design deleted.'], ['wait', 1], ['shows', '']],
    ],
    [
      'an error arriving over a running notice stops its clock; the rest is a fresh 4 s',
      [['notice', 'N'], ['wait', 3000], ['error', 'E'], ['wait', 5000], ['dismiss'], ['shows', 'N'], ['wait', 3999], ['shows', 'N'], ['wait', 1], ['shows', '']],
    ],
    ['closing a notice empties it at once', [['notice', 'N'], ['dismiss'], ['shows', '']]],
    [
      'a newer error replaces the text; one close ends it',
      [['error', 'E1'], ['error', 'E2'], ['shows', 'E2'], ['dismiss'], ['shows', '']],
    ],
  ];
  it.each(cases)('%s', (_name, steps) => run(steps));
});

describe('the toast', () => {
  it.each([
    [{ error: 'Could not refresh the catalog.', notice: '' }, 'toast toast-error', 'alert', 'Could not refresh the catalog.'],
    [{ error: 'E', notice: 'hidden behind' }, 'toast toast-error', 'alert', 'E'],
    [{ error: null, notice: 'Toy duplicated.' }, 'toast', 'status', 'Toy duplicated.'],
  ])('%j shows as %s', (props, className, role, text) => {
    const onDismiss = vi.fn();
    render(<Toast {...props} onDismiss={onDismiss} />);
    const toast = screen.getByRole(role);
    expect(toast.className).toBe(className);
    expect(toast.querySelector('span')?.textContent).toBe(text);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss notification' }));
    expect(onDismiss).toHaveBeenCalledOnce();
  });

  it('shows nothing without a text', () => {
    const { container } = render(<Toast error={null} notice="" onDismiss={() => {}} />);
    expect(container.innerHTML).toBe('');
  });
});
