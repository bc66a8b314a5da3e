import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SaveDesignButton } from '../../../src/features/designs/SaveDesignButton.tsx';
import { SavedLooks } from '../../../src/features/designs/SavedLooks.tsx';
import { createClient } from '../../../src/native/client.ts';
import { ShellConnection } from '../../../src/native/ShellConnection.ts';
import type { DesignRecord } from '../../../src/types/bridge.ts';
import { createRecordingBridge } from '../support/recordingBridge.ts';

afterEach(cleanup);

const flush = () => act(async () => {});

describe('SaveDesignButton', () => {
  it.each([
    [{ customized: true }, 'Save as Design', false, 'Save this look', 'icon-button'],
    [{ customized: false }, 'Save as Design', true, 'Change its colors or layout to save the look', 'icon-button'],
    [{ customized: true, disabled: true }, 'Save as Design', true, 'Save this look', 'icon-button'],
    [{ customized: true, label: 'Save look' }, 'Save look', false, 'Save this look', 'text-button'],
  ])('closed %j', (props, name, disabled, title, className) => {
    render(<SaveDesignButton defaultName="My Knob" onSave={async () => true} {...props} />);
    const button = screen.getByRole('button', { name });
    expect(button.hasAttribute('disabled')).toBe(disabled);
    expect(button.getAttribute('title')).toBe(title);
    expect(button.className).toBe(className);
  });

  it('opens on the default name, refuses a blank name and closes on Cancel', () => {
    const onSave = vi.fn(async () => true);
    render(<SaveDesignButton defaultName="My Knob" customized onSave={onSave} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save as Design' }));
    const field = screen.getByRole('textbox', { name: 'Design name' });
    expect(field).toHaveProperty('value', 'My Knob');
    expect(field.getAttribute('maxlength')).toBe('40');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'Save Design' }).hasAttribute('disabled')).toBe(true);
    fireEvent.submit(field.closest('form') as HTMLFormElement);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByRole('button', { name: 'Save as Design' })).toBeTruthy();
  });

  it('stays open with the typed name on a refusal, whose text the connection shows; closes once saved', async () => {
    const refusal = 'Customize this toy before saving it as a design.';
    const replies = [{ ok: false, error: refusal }, { ok: true }];
    const bridge = createRecordingBridge({ designs_save: () => replies.shift() });
    const client = createClient(bridge);
    const connection = new ShellConnection(client);
    const onSave = async (name: string) =>
      (await connection.designAction(() => client.saveDesign('7', name))).ok === true;
    render(<SaveDesignButton defaultName="My Knob" customized onSave={onSave} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save as Design' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '  Loud knob ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Design' }));
    await flush();
    expect(screen.getByRole('textbox')).toHaveProperty('value', '  Loud knob ');
    expect(connection.actionError).toBe(refusal);
    fireEvent.click(screen.getByRole('button', { name: 'Save Design' }));
    await flush();
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(bridge.calls.filter(([op]) => op === 'invoke').map(([, , args]) => args)).toEqual([
      { toyId: '7', name: '  Loud knob ' },
      { toyId: '7', name: '  Loud knob ' },
    ]);
  });
});

const record = (id: string, name: string, extra: Partial<DesignRecord> = {}): DesignRecord => ({
  id,
  name,
  type: 'knob',
  scale: 1,
  look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] },
  summary: [],
  ...extra,
});

describe('SavedLooks', () => {
  it('shows nothing without designs', () => {
    const { container } = render(<SavedLooks looks={[]} onApply={() => {}} onDelete={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('lists each design with its picture and summary, applying or deleting it', () => {
    const onApply = vi.fn();
    const onDelete = vi.fn();
    const pictured = record('a', 'Loud', { image: 'data:image/png;base64,iVBORw0KGgoA', summary: ['12 detents', 'custom colors'] });
    const plain = record('b', 'Quiet');
    const { container } = render(<SavedLooks looks={[pictured, plain]} onApply={onApply} onDelete={onDelete} />);
    expect(screen.getByRole('region', { name: 'Your looks' })).toBeTruthy();
    const chips = container.querySelectorAll('.saved-looks > .saved-look');
    expect(chips).toHaveLength(2);
    const apply = screen.getByRole('button', { name: 'Loud' });
    expect(apply.getAttribute('title')).toBe('12 detents · custom colors');
    expect(apply.querySelector('img')?.getAttribute('alt')).toBe('');
    expect(screen.getByRole('button', { name: 'Quiet' }).querySelector('img')).toBeNull();
    fireEvent.click(apply);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Quiet' }));
    expect(onApply).toHaveBeenCalledWith(pictured);
    expect(onDelete).toHaveBeenCalledWith(plain);
  });

  it('disables every button with the control', () => {
    render(<SavedLooks looks={[record('a', 'Loud')]} disabled onApply={() => {}} onDelete={() => {}} />);
    for (const button of screen.getAllByRole('button')) expect(button.hasAttribute('disabled')).toBe(true);
  });
});
