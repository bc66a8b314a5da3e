import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAddToy, type AddToyInput } from '../../../src/features/toybox/useAddToy.ts';
import { useAppActions } from '../../../src/features/toybox/useAppActions.ts';
import { useDeskActions } from '../../../src/features/toybox/useDeskActions.ts';
import { useDesignActions } from '../../../src/features/toybox/useDesignActions.ts';
import { useLookActions } from '../../../src/features/toybox/useLookActions.ts';
import { initialPendingSettings } from '../../../src/features/toybox/toyBoxWindow.ts';
import type { ActionReply, EngineReply } from '../../../src/types/bridge.ts';
import { deferred, rejectWith } from '../support/recordingBridge.ts';
import { connected, deskToy, downloadEntry, engineCommands, flush, spinnerDefinition } from './support.ts';

afterEach(() => {
  cleanup();
  delete window.twirlo;
});

function addHarness(connection: Awaited<ReturnType<typeof connected>>['connection'], input: Partial<AddToyInput> = {}) {
  const notices: string[] = [];
  const added: (string | undefined)[] = [];
  const hook = renderHook((props: Partial<AddToyInput>) =>
    useAddToy({
      definition: spinnerDefinition(),
      pendingSettings: initialPendingSettings,
      preview: null,
      looks: {},
      command: connection.command,
      downloadToy: connection.downloadToy,
      onAdded: (id) => added.push(id),
      showNotice: (text) => notices.push(text),
      ...input,
      ...props,
    }),
    { initialProps: {} },
  );
  return { ...hook, notices, added };
}

describe('adding a toy', () => {
  it('guards the toy before the first wait: a second click while the add runs sends nothing', async () => {
    const reply = deferred<EngineReply>();
    const { bridge, connection } = await connected({ engine_command: () => reply.promise });
    const { result, notices, added } = addHarness(connection, {
      pendingSettings: { scale: 1.5, volume: 0.4, sound: false },
    });
    let first!: Promise<void>;
    act(() => {
      first = result.current.addToy();
      void result.current.addToy();
    });
    expect(result.current.addingIds).toEqual(['spinner']);
    expect(engineCommands(bridge)).toEqual([{ kind: 'add', type: 'spinner', scale: 1.5, volume: 0.4, sound: false }]);
    await act(async () => {
      reply.resolve({ ok: true, error: null, toyId: '7' });
      await first;
    });
    expect(result.current.addingIds).toEqual([]);
    expect(added).toEqual(['7']);
    expect(notices).toEqual(['Spinner added to your desktop.']);
  });

  it('downloads a toy that is not installed first, then adds it', async () => {
    const download = deferred<ActionReply>();
    const { bridge, connection } = await connected({
      content_download: () => download.promise,
      engine_command: { ok: true, error: null, toyId: '4' },
    });
    const gear = spinnerDefinition({ id: 'gear-spinner', type: 'gear-spinner', name: 'Gear Spinner', download: downloadEntry('gear-spinner') });
    const { result, notices } = addHarness(connection, { definition: gear });
    let adding!: Promise<void>;
    act(() => {
      adding = result.current.addToy();
    });
    expect(bridge.commands().slice(-1)).toEqual(['content_download']);
    expect(engineCommands(bridge)).toEqual([]);
    expect(result.current.addingIds).toEqual(['gear-spinner']);
    await act(async () => {
      download.resolve({ ok: true });
      await adding;
    });
    expect(engineCommands(bridge)).toEqual([{ kind: 'add', type: 'gear-spinner', scale: 1, volume: 1, sound: true }]);
    expect(notices).toEqual(['Gear Spinner added to your desktop.']);
  });

  it.each([
    ['refused', { ok: false, error: 'Download cancelled' }, 'Download cancelled'],
    ['refused without a text', { ok: false }, 'Could not download this toy. Try again.'],
    ['failed outright', rejectWith('bridge closed'), 'Download failed. Check your connection and try again.'],
  ])('a download that is %s sends no add and shows its error; the add button frees', async (_how, answer, error) => {
    const { bridge, connection } = await connected({ content_download: answer, engine_command: { ok: true } });
    const gear = spinnerDefinition({ id: 'gear-spinner', type: 'gear-spinner', download: downloadEntry('gear-spinner') });
    const { result, notices } = addHarness(connection, { definition: gear });
    await act(() => result.current.addToy());
    expect(engineCommands(bridge)).toEqual([]);
    expect(notices).toEqual([]);
    expect(connection.actionError).toBe(error);
    expect(result.current.addingIds).toEqual([]);
  });

  it.each([
    ['the preview toy of the type', { preview: deskToy('p', 'spinner', { colors: [{ id: 'body', label: 'Body', value: '#FF0000', default: '#ffffff' }] }) }, { options: {}, colors: { body: '#ff0000' }, rotation: [0, 0, 0, 1] }],
    ['a stored look when the preview shows another type', { preview: deskToy('p', 'knob'), looks: { spinner: { look: { options: { arms: 5 }, colors: {}, rotation: [0, 0, 0, 1] as const } } } }, { options: { arms: 5 }, colors: {}, rotation: [0, 0, 0, 1] }],
    ['no look when the preview is at its defaults', { preview: deskToy('p', 'spinner'), looks: { spinner: { look: { options: { arms: 5 }, colors: {}, rotation: [0, 0, 0, 1] as const } } } }, undefined],
  ])('adds with the look of %s', async (_name, input, look) => {
    const { bridge, connection } = await connected({ engine_command: { ok: true, toyId: '2' } });
    const { result } = addHarness(connection, input as Partial<AddToyInput>);
    await act(() => result.current.addToy());
    expect(engineCommands(bridge)).toEqual([
      { kind: 'add', type: 'spinner', scale: 1, volume: 1, sound: true, ...(look ? { look } : {}) },
    ]);
  });

  it('a refused add shows the engine text and no notice', async () => {
    const { connection } = await connected({ engine_command: { ok: false, error: 'Download this toy before adding it.' } });
    const { result, notices, added } = addHarness(connection);
    await act(() => result.current.addToy());
    expect(connection.actionError).toBe('Download this toy before adding it.');
    expect(notices).toEqual([]);
    expect(added).toEqual([]);
  });
});

describe('desk actions', () => {
  function deskHarness(connection: Awaited<ReturnType<typeof connected>>['connection'], withInstance = true) {
    const notices: string[] = [];
    const selected: (string | undefined)[] = [];
    const hook = renderHook(() =>
      useDeskActions({
        state: connection.snapshot.state,
        instance: withInstance ? deskToy('5') : undefined,
        command: connection.command,
        selectToy: (id) => selected.push(id),
        showNotice: (text) => notices.push(text),
      }),
    );
    return { ...hook, notices, selected };
  }

  it('remove, then undo: each with its notice', async () => {
    const { bridge, connection } = await connected({ engine_command: { ok: true, error: null, toyId: null } });
    const { result, notices } = deskHarness(connection);
    act(() => result.current.remove());
    await flush();
    act(() => result.current.undoDesk());
    await flush();
    expect(engineCommands(bridge)).toEqual([{ kind: 'remove', id: '5' }, { kind: 'undo' }]);
    expect(notices).toEqual(['Toy removed. Undo brings it back.', 'Your toys are back.']);
  });

  const table: [string, (a: ReturnType<typeof useDeskActions>) => void, unknown, string[]][] = [
    ['mute', (a) => a.toggleMute(), { kind: 'master', enabled: false, volume: 0.5 }, []],
    ['master volume', (a) => a.setMasterVolume(35), { kind: 'master', enabled: true, volume: 0.35 }, []],
    ['hide all', (a) => a.toggleHideAll(), { kind: 'hide_all', hidden: true }, []],
    ['clear', (a) => a.clearDesk(), { kind: 'clear' }, ['Desktop cleared. Undo brings your toys back.']],
    ['quit', (a) => a.quitAll(), { kind: 'quit' }, []],
    ['collisions', (a) => a.setBump(false), { kind: 'bump', enabled: false }, []],
    ['gravity', (a) => a.setGravity(true), { kind: 'gravity', enabled: true }, []],
    ['turn', (a) => a.orient([0, 0, 0, 1]), { kind: 'orient', id: '5', rotation: [0, 0, 0, 1] }, []],
    ['action', (a) => a.runAction('lights'), { kind: 'action', id: '5', action: 'lights' }, []],
    ['reveal', (a) => a.reveal(), { kind: 'reveal', id: '5' }, []],
    ['hide one', (a) => a.setHidden(true), { kind: 'visibility', id: '5', hidden: true }, []],
    ['duplicate', (a) => a.duplicate(), { kind: 'duplicate', id: '5' }, ['Toy duplicated.']],
  ];
  it.each(table)('%s sends its command and notice', async (_name, run, sent, notices) => {
    const { bridge, connection } = await connected({ engine_command: { ok: true, error: null, toyId: '9' } });
    const harness = deskHarness(connection);
    act(() => run(harness.result.current));
    await flush();
    expect(engineCommands(bridge)).toEqual([sent]);
    expect(harness.notices).toEqual(notices);
  });

  it('selects the copy after a duplicate', async () => {
    const { connection } = await connected({ engine_command: { ok: true, error: null, toyId: '9' } });
    const { result, selected } = deskHarness(connection);
    act(() => result.current.duplicate());
    await flush();
    expect(selected).toEqual(['9']);
  });

  it('without a placed toy, the toy buttons do nothing', async () => {
    const { bridge, connection } = await connected({ engine_command: { ok: true } });
    const { result, notices } = deskHarness(connection, false);
    act(() => {
      const a = result.current;
      a.orient([0, 0, 0, 1]);
      a.runAction('x');
      a.reveal();
      a.duplicate();
      a.setHidden(true);
      a.remove();
    });
    await flush();
    expect(engineCommands(bridge)).toEqual([]);
    expect(notices).toEqual([]);
  });

  it('a refused command shows no notice', async () => {
    const { connection } = await connected({ engine_command: { ok: false, error: "That didn't go through. Try again." } });
    const { result, notices } = deskHarness(connection);
    act(() => result.current.remove());
    await flush();
    expect(notices).toEqual([]);
    expect(connection.actionError).toBe("That didn't go through. Try again.");
  });
});

describe('size, sound and look changes', () => {
  it.each([
    ['size only', { scale: 1.5, volume: 1, sound: true }, [{ kind: 'size', id: '5', scale: 1.5 }]],
    ['sound only', { scale: 1, volume: 0.2, sound: false }, [{ kind: 'audio', id: '5', volume: 0.2, sound: false }]],
    ['both', { scale: 2, volume: 0.5, sound: true }, [{ kind: 'size', id: '5', scale: 2 }, { kind: 'audio', id: '5', volume: 0.5, sound: true }]],
    ['nothing', { scale: 1, volume: 1, sound: true }, []],
  ])('a placed toy gets %s', async (_name, settings, sent) => {
    const { bridge, connection } = await connected({ engine_command: { ok: true } });
    const { result } = renderHook(() =>
      useLookActions({ instance: deskToy('5'), preview: null, command: connection.command, edit: () => {}, setPendingSettings: () => {} }),
    );
    act(() => result.current.changeSettings(settings));
    await flush();
    expect(engineCommands(bridge)).toEqual(sent);
  });

  it('without a placed toy the settings are kept for the next add and the open design is marked', async () => {
    const { bridge, connection } = await connected({ engine_command: { ok: true } });
    const edit = vi.fn();
    const kept = vi.fn();
    const { result } = renderHook(() =>
      useLookActions({ instance: undefined, preview: deskToy('p'), command: connection.command, edit, setPendingSettings: kept }),
    );
    act(() => result.current.changeSettings({ scale: 2, volume: 1, sound: true }));
    expect(kept).toHaveBeenCalledWith({ scale: 2, volume: 1, sound: true });
    expect(edit).toHaveBeenCalledOnce();
    act(() => result.current.changeOption('arms', 5));
    act(() => result.current.changeColors({ body: null }));
    await flush();
    expect(engineCommands(bridge)).toEqual([
      { kind: 'options', id: 'p', options: { arms: 5 } },
      { kind: 'colors', id: 'p', colors: { body: null } },
    ]);
    expect(edit).toHaveBeenCalledTimes(3);
  });
});

describe('presets and saved looks', () => {
  const sunset = { id: 's1', name: 'Sunset', type: 'spinner', scale: 1, look: { options: { arms: 5 }, colors: { body: '#ff8800' }, rotation: [0, 0, 0, 1] as [number, number, number, number] }, summary: ['5 arms'] };

  it('a preset marks the open design as edited, then goes out unchanged', async () => {
    const { bridge, connection } = await connected({ engine_command: { ok: true } });
    const order: string[] = [];
    const edit = vi.fn(() => order.push('edit'));
    const { result } = renderHook(() =>
      useLookActions({ instance: undefined, preview: deskToy('p'), command: connection.command, edit, setPendingSettings: () => {} }),
    );
    const preset = { kind: 'preset', id: 'p', options: { arms: 5 }, colors: { body: '#ff8800' } } as const;
    act(() => result.current.applyPreset(preset));
    await flush();
    expect(edit).toHaveBeenCalledOnce();
    expect(engineCommands(bridge)).toEqual([preset]);
  });

  it('a saved look previews its type with its whole look', async () => {
    const { bridge, connection } = await connected({ engine_command: { ok: true } });
    const { result } = renderHook(() =>
      useLookActions({ instance: undefined, preview: deskToy('p'), command: connection.command, edit: () => {}, setPendingSettings: () => {} }),
    );
    act(() => result.current.applySavedLook(sunset));
    await flush();
    expect(engineCommands(bridge)).toEqual([{ kind: 'preview', type: 'spinner', look: sunset.look }]);
  });

  it.each([
    ['deleted', { ok: true }, null],
    ['refused', { ok: false, error: 'That design no longer exists.' }, 'That design no longer exists.'],
  ])('deleting a saved look: %s, with no notice either way', async (_name, answer, error) => {
    const { bridge, connection } = await connected({ designs_delete: answer });
    const notices: string[] = [];
    const { result } = renderHook(() =>
      useDesignActions({
        instance: undefined,
        design: undefined,
        designs: [sunset],
        designAction: connection.designAction,
        showNotice: (text) => notices.push(text),
        selectDesignId: () => {},
        setPendingScale: () => {},
        setConfirmingDesignDelete: () => {},
      }),
    );
    act(() => result.current.deleteSavedLook(sunset));
    await flush();
    expect(bridge.calls.filter(([, name]) => name === 'designs_delete').map(([, , args]) => args)).toEqual([{ id: 's1' }]);
    expect(notices).toEqual([]);
    expect(connection.actionError).toBe(error);
  });
});

describe('designs and downloads', () => {
  function designHarness(connection: Awaited<ReturnType<typeof connected>>['connection']) {
    const notices: string[] = [];
    const confirming = vi.fn();
    const hook = renderHook(() =>
      useDesignActions({
        instance: deskToy('5'),
        design: { id: 'd1', name: 'Mine', type: 'spinner', scale: 1.2, look: { options: {}, colors: {}, rotation: [0, 0, 0, 1] }, summary: [] },
        designs: [],
        designAction: connection.designAction,
        showNotice: (text) => notices.push(text),
        selectDesignId: () => {},
        setPendingScale: () => {},
        setConfirmingDesignDelete: confirming,
      }),
    );
    return { ...hook, notices, confirming };
  }

  it.each([
    ['saved', { ok: true }, true, ['Saved “Blue one” to Your Designs.'], null],
    ['refused', { ok: false, error: 'Customize this toy before saving it as a design.' }, false, [], 'Customize this toy before saving it as a design.'],
    ['refused without a text', { ok: false }, false, [], 'That design action could not be completed.'],
    ['failed outright', rejectWith('x'), false, [], 'Could not save the design.'],
  ])('a design %s', async (_name, answer, ok, notices, error) => {
    const { bridge, connection } = await connected({ designs_save: answer });
    const harness = designHarness(connection);
    let saved: boolean | undefined;
    await act(async () => {
      saved = await harness.result.current.saveInstanceAsDesign('  Blue one ');
    });
    expect(bridge.calls.find(([, name]) => name === 'designs_save')?.[2]).toEqual({ toyId: '5', name: '  Blue one ' });
    expect(saved).toBe(ok);
    expect(harness.notices).toEqual(notices);
    expect(connection.actionError).toBe(error);
  });

  it.each([
    ['deleted', { ok: true }, ['Design deleted.'], null],
    ['refused', { ok: false, error: 'That design no longer exists.' }, [], 'That design no longer exists.'],
  ])('the Design section delete: %s', async (_name, answer, notices, error) => {
    const { connection } = await connected({ designs_delete: answer });
    const harness = designHarness(connection);
    await act(() => harness.result.current.deleteShownDesign());
    expect(harness.confirming).toHaveBeenCalledWith(false);
    expect(harness.notices).toEqual(notices);
    expect(connection.actionError).toBe(error);
  });

  function appHarness(connection: Awaited<ReturnType<typeof connected>>['connection']) {
    const notices: string[] = [];
    const tabs: unknown[] = [];
    const gear = spinnerDefinition({ id: 'gear-spinner', type: 'gear-spinner', download: downloadEntry('gear-spinner', { installed: true }) });
    const hook = renderHook(() =>
      useAppActions({
        definition: gear,
        definitionsByType: new Map([['gear-spinner', gear]]),
        supportEmail: 'help@example.test',
        reconnect: connection.reconnect,
        refreshCatalog: connection.refreshCatalog,
        cancelDownload: connection.cancelDownload,
        chooseType: () => {},
        setSettingsTab: (tab) => tabs.push(tab),
        showNotice: (text) => notices.push(text),
      }),
    );
    return { ...hook, notices, tabs };
  }

  it.each([
    ['deleted', { ok: true }, ['Download deleted. You can download it again any time.']],
    ['refused', { ok: false, error: 'This toy is still downloading.' }, ['This toy is still downloading.']],
    ['refused without a text', { ok: false }, ['Could not delete this download.']],
    ['failed outright', rejectWith('x'), []],
  ])('deleting a download: %s', async (_name, answer, notices) => {
    const { connection } = await connected({ content_remove: answer });
    const harness = appHarness(connection);
    await act(() => harness.result.current.deleteShownDownload());
    expect(harness.notices).toEqual(notices);
    expect(connection.actionError).toBeNull();
  });

  it('copies the details with the support address, and shows nothing when it fails', async () => {
    const { connection } = await connected({ app_copy_diagnostics: null });
    const harness = appHarness(connection);
    act(() => harness.result.current.copyDetails());
    await flush();
    expect(harness.notices).toEqual(['Details copied. Paste them in an email to help@example.test.']);
    window.twirlo = undefined;
    act(() => harness.result.current.copyDetails());
    await flush();
    expect(harness.notices).toHaveLength(1);
  });

  it('the update button opens About at once, whatever the check does', async () => {
    const { bridge, connection } = await connected({ update_check: rejectWith('offline') });
    const harness = appHarness(connection);
    act(() => harness.result.current.checkForUpdate());
    expect(harness.tabs).toEqual(['about']);
    await flush();
    expect(bridge.commands()).toContain('update_check');
    expect(connection.actionError).toBeNull();
  });

  it('cancels the shown download', async () => {
    const { bridge, connection } = await connected({ content_cancel: null });
    const harness = appHarness(connection);
    act(() => harness.result.current.cancelShownDownload());
    await flush();
    expect(bridge.calls.find(([, name]) => name === 'content_cancel')?.[2]).toEqual({ id: 'gear-spinner' });
  });
});
