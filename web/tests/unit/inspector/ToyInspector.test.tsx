import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToyInspector, type ToyInspectorProps } from '../../../src/features/inspector/ToyInspector.tsx';
import { VersionPicker } from '../../../src/features/inspector/VersionPicker.tsx';
import type { ContentListEntry, DownloadPhase, ToyInstance } from '../../../src/types/bridge.ts';
import type { LibraryDefinition } from '../../../src/types/library.ts';
import { clicker } from '../looks/toys.ts';

afterEach(cleanup);

const knob = {
  id: 'knob',
  type: 'knob',
  name: 'Knob',
  description: 'A knob that clicks as it turns.',
  image: '/knob.png',
  presetImages: {},
} as unknown as LibraryDefinition;

const clickerDefinition = {
  ...knob,
  id: 'clicker',
  type: 'clicker',
  name: 'Clicker',
  image: '/clicker.png',
  presetImages: { 'macro-pad': '/macro-pad.png' },
} as LibraryDefinition;

const downloadable = (phase: DownloadPhase, installed: boolean, extra: Partial<ContentListEntry> = {}) =>
  ({
    ...knob,
    id: 'orbit',
    type: 'orbit',
    name: 'Orbit',
    image: '',
    download: { id: 'orbit', phase, installed, progress: 0, ...extra } as ContentListEntry,
  }) as LibraryDefinition;

const handlerNames = [
  'onSettings', 'onColors', 'onPreset', 'onOrient', 'onOption', 'onAdd', 'onUpdate', 'onCancelDownload',
  'onDeleteDownload', 'onAction', 'onReveal', 'onDuplicate', 'onHide', 'onRemove',
] as const;

function show(props: Partial<ToyInspectorProps> = {}) {
  type Handler = ReturnType<typeof vi.fn<(...args: unknown[]) => void>>;
  const handlers = Object.fromEntries(handlerNames.map((name) => [name, vi.fn()])) as unknown as Record<
    (typeof handlerNames)[number],
    Handler
  >;
  const onSaveDesign = vi.fn(async () => true);
  render(
    <ToyInspector
      definition={knob}
      settings={{ scale: 1, volume: 0.6, sound: true }}
      disabled={false}
      adding={false}
      allHidden={false}
      onSaveDesign={onSaveDesign}
      {...handlers}
      {...props}
    />,
  );
  return { ...handlers, onSaveDesign };
}

const sectionTitles = () => screen.queryAllByRole('heading', { level: 3 }).map((heading) => heading.textContent);
const mainButton = () => document.querySelector('.inspector-bottom .button.primary') as HTMLButtonElement;

describe('ToyInspector without a placed toy', () => {
  it('shows a built-in toy without a preview toy: picture, heading, description, size, sound and add', () => {
    const { onAdd } = show();
    const panel = screen.getByRole('complementary', { name: 'Toy controls' });
    expect(panel.className).toBe('inspector');
    const picture = within(panel).getByRole('img', { name: 'Knob' });
    expect([picture.getAttribute('src'), picture.getAttribute('width'), picture.getAttribute('height')]).toEqual([
      '/knob.png',
      '258',
      '158',
    ]);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Knob');
    expect(panel.querySelector('.toy-description')?.textContent).toBe('A knob that clicks as it turns.');
    expect(sectionTitles()).toEqual(['Size', 'Sound']);
    expect(mainButton().textContent).toBe('Add to Desktop');
    fireEvent.click(mainButton());
    expect(onAdd).toHaveBeenCalledWith();
  });

  it('puts the design name, title action, models and looks where they belong', () => {
    show({
      title: 'My blue knob',
      titleAction: <button type="button">Save look</button>,
      versionPicker: <fieldset className="version-picker" />,
      looks: <section aria-label="Your looks" />,
      thumbnail: 'data:image/png;base64,AAAA',
    });
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('My blue knob');
    expect(screen.getByRole('button', { name: 'Save look' }).parentElement?.className).toBe('inspector-heading');
    expect(screen.getByRole('img').getAttribute('src')).toBe('data:image/png;base64,AAAA');
    const order = [...document.querySelectorAll('.version-picker, .inspector-controls > section')].map(
      (element) => element.getAttribute('aria-label') ?? element.className,
    );
    expect(order).toEqual(['version-picker', 'Your looks', 'Size', 'Sound']);
  });

  it('says "Preview unavailable" without any picture', () => {
    show({ definition: { ...knob, image: '' } });
    expect(document.querySelector('.inspector-preview .preview-placeholder')?.textContent).toBe('Preview unavailable');
  });

  // definition, [section titles, feedback texts, main button, its icon]
  it.each([
    ['not downloaded', downloadable('available', false), [], '', 'Download & Add', 'lucide-download'],
    ['downloading', downloadable('downloading', false, { progress: 0 }), [], 'Downloading 0%Cancel Download', 'Downloading…', 'lucide-download'],
    ['verifying', downloadable('verifying', false, { progress: 1 }), [], 'Almost ready…Cancel Download', 'Downloading…', 'lucide-download'],
    [
      'failed',
      downloadable('error', false, { error: 'Download cancelled' }),
      [],
      "Couldn't download this toy. Check your connection and try again.",
      'Download & Add',
      'lucide-download',
    ],
    ['needs a newer app', downloadable('update', false), [], 'This toy needs a newer version of Tumblora.', 'Update Tumblora', 'lucide-download'],
    ['installed', downloadable('installed', true), ['Size', 'Sound'], '', 'Add to Desktop', 'lucide-plus'],
  ])('a downloadable toy, %s', (_case, definition, sections, feedback, buttonText, icon) => {
    show({ definition });
    expect(sectionTitles()).toEqual(sections);
    expect(document.querySelector('.download-feedback')?.textContent ?? '').toBe(feedback);
    expect(mainButton().textContent).toBe(buttonText);
    expect(mainButton().querySelector('svg')?.getAttribute('class')).toContain(icon);
  });

  it('shows the progress bar and keeps Cancel Download and Update Tumblora working while the engine is not ready', () => {
    const downloading = show({ definition: downloadable('downloading', false, { progress: 0.425 }), disabled: true });
    const bar = document.getElementById('pack-progress') as HTMLProgressElement;
    expect([bar.max, bar.value]).toEqual([1, 0.425]);
    expect(screen.getByRole('status').textContent).toBe('Downloading 43%');
    expect(screen.getByRole('status').getAttribute('aria-live')).toBe('polite');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Download' }));
    expect(downloading.onCancelDownload).toHaveBeenCalledWith();
    cleanup();
    const update = show({ definition: downloadable('update', false), disabled: true });
    fireEvent.click(screen.getByRole('button', { name: 'Update Tumblora' }));
    expect(update.onUpdate).toHaveBeenCalledWith();
    expect(update.onAdd).not.toHaveBeenCalled();
  });
});

describe('deleting a download takes two clicks in a row', () => {
  const deleteButton = () => document.querySelector('.delete-download') as HTMLButtonElement;

  it('arms on the first click and deletes on the second', () => {
    const { onDeleteDownload } = show({ definition: downloadable('installed', true) });
    expect(deleteButton().className).toBe('text-button delete-download');
    expect(deleteButton().textContent).toBe('Delete download');
    fireEvent.click(deleteButton());
    expect(deleteButton().textContent).toBe('Delete download and its toys on the desktop');
    expect(onDeleteDownload).not.toHaveBeenCalled();
    fireEvent.click(deleteButton());
    expect(onDeleteDownload).toHaveBeenCalledTimes(1);
    expect(onDeleteDownload).toHaveBeenCalledWith();
    expect(deleteButton().textContent).toBe('Delete download');
  });

  it('disarms when focus leaves, so the next click only arms it again', () => {
    const { onDeleteDownload } = show({ definition: downloadable('installed', true) });
    fireEvent.click(deleteButton());
    fireEvent.blur(deleteButton());
    expect(deleteButton().textContent).toBe('Delete download');
    fireEvent.click(deleteButton());
    expect(onDeleteDownload).not.toHaveBeenCalled();
    expect(deleteButton().textContent).toBe('Delete download and its toys on the desktop');
  });

  it('is offered for installed downloads only, and is off while the engine is not ready', () => {
    show({ definition: downloadable('available', false) });
    expect(deleteButton()).toBeNull();
    cleanup();
    show({ definition: downloadable('installed', true), disabled: true });
    expect(deleteButton().disabled).toBe(true);
  });
});

describe('ToyInspector with a placed toy', () => {
  const placed: ToyInstance = {
    ...clicker,
    rotation: [0, 0.0175, 0, 0.99985],
    actions: [
      { id: 'lock', label: 'Lock', checked: false },
      { id: 'shuffle', label: 'Shuffle' },
      { id: 'glow', label: 'Glow', checked: true },
      { id: 'reset', label: 'Reset keys' },
    ],
  };

  it('lays out actions, sections, toggles before one row of one-shot actions, and no bottom area', () => {
    show({ definition: clickerDefinition, instance: placed, settings: placed });
    expect([...document.querySelectorAll('.instance-actions > button')].map((b) => b.getAttribute('aria-label'))).toEqual([
      'Bring into View',
      'Hide',
      'Duplicate',
      'Save as Design',
      'Remove Toy',
    ]);
    expect(document.querySelector('.toy-description')).toBeNull();
    expect(document.querySelector('.inspector-bottom')).toBeNull();
    expect(sectionTitles()).toEqual(['Presets', 'Colors', 'Layout', 'Feel', 'Size', 'Sound']);
    const feel = screen.getByRole('region', { name: 'Feel' });
    expect(within(feel).getAllByRole('switch').map((s) => s.closest('label')?.textContent)).toEqual(['Lock', 'Glow']);
    const row = feel.querySelector('.toy-actions') as HTMLElement;
    expect([...row.querySelectorAll('button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Shuffle', 'button secondary'],
      ['Reset keys', 'button secondary'],
    ]);
    const images = [...screen.getByRole('radiogroup', { name: 'Presets' }).querySelectorAll('img')];
    expect(images.map((image) => image.getAttribute('src'))).toEqual(['/clicker.png', '/macro-pad.png']);
  });

  it('calls each handler with exactly its arguments', () => {
    const calls = show({ definition: clickerDefinition, instance: { ...placed, hidden: true }, settings: placed });
    fireEvent.click(screen.getByRole('button', { name: 'Bring into View' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    fireEvent.click(screen.getByRole('button', { name: 'Duplicate' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove Toy' }));
    fireEvent.click(screen.getByRole('button', { name: 'Straighten' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Glow' }));
    fireEvent.click(screen.getByRole('button', { name: 'Shuffle' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Size' }), { target: { value: '150' } });
    fireEvent.click(screen.getByRole('switch', { name: 'Toy sound' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '40' } });
    expect(calls.onReveal.mock.calls).toEqual([[]]);
    expect(calls.onHide.mock.calls).toEqual([[false]]);
    expect(calls.onDuplicate.mock.calls).toEqual([[]]);
    expect(calls.onRemove.mock.calls).toEqual([[]]);
    expect(calls.onOrient.mock.calls).toEqual([[[0, 0, 0, 1]]]);
    expect(calls.onAction.mock.calls).toEqual([['glow'], ['shuffle']]);
    expect(calls.onSettings.mock.calls).toEqual([
      [{ scale: 1.5, volume: 1, sound: true }],
      [{ scale: 1, volume: 1, sound: false }],
      [{ scale: 1, volume: 0.4, sound: true }],
    ]);
  });

  it.each([
    ['no rotation', null, false],
    ['upright', [0, 0, 0, 1], false],
    ['turned by two degrees', [0, 0.0175, 0, 0.99985], true],
  ] as const)('offers Straighten only for a turned toy: %s', (_case, rotation, offered) => {
    show({ definition: clickerDefinition, instance: { ...placed, rotation }, settings: placed });
    expect(screen.queryByRole('button', { name: 'Straighten' }) !== null).toBe(offered);
  });

  it.each([
    [1, false],
    [1.05, true],
  ])('offers the size reset at scale %s: %s', (scale, offered) => {
    const { onSettings } = show({ instance: { ...placed, scale }, settings: { ...placed, scale } });
    const size = screen.getByRole('region', { name: 'Size' });
    expect(within(size).getByRole('status').textContent).toBe(`${Math.round(scale * 100)}%`);
    expect(within(size).queryByRole('button', { name: 'Reset' }) !== null).toBe(offered);
    if (offered) {
      fireEvent.click(within(size).getByRole('button', { name: 'Reset' }));
      expect(onSettings).toHaveBeenCalledWith({ scale: 1, volume: 1, sound: true });
    }
  });

  it('keeps the volume while the sound is off, with the slider off', () => {
    show({ instance: { ...placed, sound: false, volume: 0.35 }, settings: { scale: 1, volume: 0.35, sound: false } });
    const volume = screen.getByRole('slider', { name: 'Volume' }) as HTMLInputElement;
    expect([volume.disabled, volume.value]).toEqual([true, '35']);
  });

  it('shows the colour reset only for a toy without palettes', () => {
    const withPalette = { ...placed, colors: placed.colors?.map((slot) => ({ ...slot, value: '#2e5bd6' })) };
    show({ instance: withPalette, settings: placed });
    expect(screen.queryByRole('button', { name: 'Reset colors' })).toBeNull();
    expect(screen.getByRole('radiogroup', { name: 'Palettes' })).toBeTruthy();
    cleanup();
    const noPalettes = { ...withPalette, presets: placed.presets?.filter((preset) => Object.keys(preset.options ?? {}).length > 0) };
    show({ instance: noPalettes, settings: placed });
    expect(screen.getByRole('button', { name: 'Reset colors' })).toBeTruthy();
    expect(screen.queryByRole('radiogroup', { name: 'Palettes' })).toBeNull();
  });

  it('tells that every toy is hidden', () => {
    show({ instance: placed, settings: placed, allHidden: true });
    expect(document.querySelector('.hint')?.textContent).toBe('All toys are hidden. Bring into view shows them again.');
  });

  it('turns every control off while the engine is not ready', () => {
    show({ definition: clickerDefinition, instance: placed, settings: placed, disabled: true });
    const enabled = [...document.querySelectorAll('.inspector :is(button, input, select)')].filter(
      (control) => !(control as HTMLButtonElement).disabled,
    );
    expect(enabled).toEqual([]);
  });

  it('renders a malformed toy with the defaults', () => {
    const broken = {
      id: '9',
      type: 'clicker',
      scale: 'big',
      colors: null,
      options: 'none',
      presets: {},
      actions: 3,
      rotation: [1],
    } as unknown as ToyInstance;
    show({ definition: clickerDefinition, instance: broken, settings: broken });
    expect(sectionTitles()).toEqual(['Size', 'Sound']);
    expect(screen.getByRole('button', { name: 'Hide' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Straighten' })).toBeNull();
    expect((screen.getByRole('slider', { name: 'Size' }) as HTMLInputElement).value).toBe('100');
    expect((screen.getByRole('slider', { name: 'Volume' }) as HTMLInputElement).value).toBe('100');
    expect(screen.getByRole('switch', { name: 'Toy sound' })).toHaveProperty('checked', true);
  });
});

describe('VersionPicker', () => {
  const versions = [knob, { ...clickerDefinition, image: '' }, downloadable('update', false)];

  it('renders nothing for a family of one', () => {
    const { container } = render(<VersionPicker versions={[knob]} selectedId="knob" onSelect={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows the models with their state, fades those the search left out, and selects on a click', () => {
    const onSelect = vi.fn();
    render(<VersionPicker versions={versions} selectedId="knob" matchingIds={['knob', 'orbit']} onSelect={onSelect} />);
    const picker = screen.getByRole('group', { name: 'Models' });
    expect(picker.className).toBe('version-picker');
    const labels = [...picker.querySelectorAll('label')];
    expect(labels.map((label) => [label.className, label.textContent])).toEqual([
      ['version-choice selected', 'Knob'],
      ['version-choice unmatched', 'Clicker'],
      ['version-choice', 'OrbitNeeds update'],
    ]);
    expect(labels.map((label) => label.querySelectorAll('img').length)).toEqual([1, 0, 0]);
    expect(screen.getByRole('radio', { name: 'Knob' })).toHaveProperty('checked', true);
    fireEvent.click(screen.getByRole('radio', { name: 'Clicker' }));
    expect(onSelect).toHaveBeenCalledWith('clicker');
  });
});
