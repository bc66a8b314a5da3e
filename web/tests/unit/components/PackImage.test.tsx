import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { PackImage } from '../../../src/components/PackImage.tsx';
import { createClient } from '../../../src/native/client.ts';
import { createRecordingBridge, deferred } from '../support/recordingBridge.ts';

// The caches live as long as the page, so every test uses references of its own.
const png = (name: string) => `data:image/png;base64,${btoa(name)}`;
const settle = () => act(async () => {});

let answers: Record<string, (args: { name: string }) => unknown>;
let bridge: ReturnType<typeof createRecordingBridge>;

beforeEach(() => {
  answers = {};
  bridge = createRecordingBridge({
    content_image: (args: { name: string }) => answers[args.name]?.(args) ?? null,
  });
  window.twirlo = createClient(bridge);
});

afterEach(() => {
  cleanup();
  delete window.twirlo;
});

const imageCalls = () => bridge.calls.filter(([, command]) => command === 'content_image').map(([, , args]) => args);
const sources = (container: HTMLElement) => [...container.querySelectorAll('img')].map((img) => img.getAttribute('src'));

describe('PackImage', () => {
  it('shares one content_image call among every element asking for a reference at once', async () => {
    const answer = deferred();
    answers['shared.png'] = () => answer.promise;
    const { container } = render(
      <>
        <PackImage src="pack:shared.png" alt="" />
        <PackImage src="pack:shared.png" alt="" />
        <PackImage src="pack:shared.png" alt="" />
      </>,
    );
    await settle();
    expect(sources(container)).toEqual([]);
    expect(imageCalls()).toEqual([{ name: 'shared.png' }]);

    await act(async () => answer.resolve(png('shared')));
    expect(sources(container)).toEqual([png('shared'), png('shared'), png('shared')]);

    // Known from now on: shown in the first frame, without asking again.
    const later = render(<PackImage src="pack:shared.png" alt="again" />);
    expect(sources(later.container)).toEqual([png('shared')]);
    await settle();
    expect(imageCalls()).toHaveLength(1);
  });

  it('shows nothing after a null answer and asks again when shown again, until it succeeds', async () => {
    const first = render(<PackImage src="pack:late.png" alt="" />);
    await settle();
    expect(first.container.innerHTML).toBe('');
    first.unmount();

    answers['late.png'] = () => Promise.reject('Command failed');
    const failing = render(<PackImage src="pack:late.png" alt="" />);
    await settle();
    expect(failing.container.innerHTML).toBe('');
    failing.unmount();

    answers['late.png'] = () => png('late');
    const third = render(<PackImage src="pack:late.png" alt="" width={40} draggable={false} />);
    await settle();
    const img = third.container.querySelector('img')!;
    expect([img.getAttribute('src'), img.getAttribute('width'), img.getAttribute('draggable')]).toEqual([png('late'), '40', 'false']);
    third.unmount();

    render(<PackImage src="pack:late.png" alt="" />);
    await settle();
    expect(imageCalls()).toEqual([{ name: 'late.png' }, { name: 'late.png' }, { name: 'late.png' }]);
  });

  it.each([
    ['a page image', './assets/preview-D3iJosRw.png'],
    ['a data URL', png('inline')],
  ])('uses %s as it is, at once, without a native call', async (_, src) => {
    const { container } = render(<PackImage src={src} alt="" />);
    expect(sources(container)).toEqual([src]);
    await settle();
    expect(imageCalls()).toEqual([]);
  });

  it.each([[''], [undefined], [null]])('renders nothing for the source %j', async (src) => {
    const { container } = render(<PackImage src={src} alt="" />);
    await settle();
    expect(container.innerHTML).toBe('');
    expect(imageCalls()).toEqual([]);
  });

  it('keeps its picture while a new reference resolves, and drops an answer for a source it left', async () => {
    answers['first.png'] = () => png('first');
    const slow = deferred();
    answers['slow.png'] = () => slow.promise;
    answers['second.png'] = () => png('second');
    const { container, rerender } = render(<PackImage src="pack:first.png" alt="" />);
    await settle();
    rerender(<PackImage src="pack:slow.png" alt="" />);
    expect(sources(container)).toEqual([png('first')]);
    rerender(<PackImage src="pack:second.png" alt="" />);
    await settle();
    expect(sources(container)).toEqual([png('second')]);
    await act(async () => slow.resolve(png('slow')));
    expect(sources(container)).toEqual([png('second')]);

    rerender(<PackImage src="./assets/star.png" alt="" />);
    expect(sources(container)).toEqual(['./assets/star.png']);
  });

  it('ignores an answer that arrives after the element went away', async () => {
    const answer = deferred();
    answers['gone.png'] = () => answer.promise;
    const { unmount } = render(<PackImage src="pack:gone.png" alt="" />);
    await settle();
    unmount();
    await act(async () => answer.resolve(png('gone')));
    // The request still filled the cache.
    const { container } = render(<PackImage src="pack:gone.png" alt="" />);
    expect(sources(container)).toEqual([png('gone')]);
  });

  it('shows nothing and asks nothing outside the application', async () => {
    delete window.twirlo;
    const { container } = render(<PackImage src="pack:nowhere.png" alt="" />);
    await settle();
    expect(container.innerHTML).toBe('');
  });
});
