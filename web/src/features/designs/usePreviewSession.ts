import { useCallback, useEffect, useMemo, useRef } from 'react';
import { isLookCustomized } from '../../rules/looks/isLookCustomized.ts';
import { lookFromToy } from '../../rules/looks/lookFromToy.ts';
import type {
  ActionReply,
  DesignRecord,
  EngineCommand,
  EngineReply,
  ThumbnailMap,
  ToyInstance,
} from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import type { StoredLooks } from './storedLooks.ts';
import { useLooksStore } from './useLooksStore.ts';

export type ToyBoxViewName = 'library' | 'designs' | 'desktop';

export const designSaveDelayMs = 300;

export interface PreviewSessionInput {
  /** The engine is ready. */
  readonly ready: boolean;
  readonly view: ToyBoxViewName;
  /** The toy the inspector shows. */
  readonly definition: LibraryDefinition | null | undefined;
  /** The open design: only in Your Designs. */
  readonly design: DesignRecord | null | undefined;
  readonly enginePreview: ToyInstance | null | undefined;
  readonly thumbnails: ThumbnailMap;
  /** The pending size for a toy that is not on the desktop; an open design's save sends it. */
  readonly scale: number;
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  readonly designAction: (action: () => Promise<ActionReply>) => Promise<ActionReply>;
  /**
   * Given the shown design's scale whenever another design is shown (the first one shown by
   * default included), so the pending size, and with it the design's automatic save, starts from
   * the saved size.
   */
  readonly onDesignScale: (scale: number) => void;
}

export interface PreviewSession {
  /** The engine's preview toy while it shows the inspector's type. */
  readonly preview: ToyInstance | null;
  readonly looks: StoredLooks;
  /** The inspector's picture when no desk toy is shown. */
  readonly image: string | undefined;
  readonly withLook: (definition: LibraryDefinition) => LibraryDefinition;
  /** Marks the open design as edited, so that its automatic save runs. */
  readonly edit: () => void;
}

interface PendingSave {
  readonly designId: string;
  readonly toyId: string;
  readonly scale: number;
}

const isPlayable = (definition: LibraryDefinition) =>
  definition.download === undefined || definition.download.installed === true;

// Keeps the engine's preview toy on the inspector's type or the open design, remembers each type's
// look, and saves an edited open design 300 ms after its last change.
export function usePreviewSession(input: PreviewSessionInput): PreviewSession {
  const { ready, view, definition, design, enginePreview, thumbnails, scale } = input;
  const { looks, setLook } = useLooksStore();

  const active = view === 'library' || Boolean(design);
  const definitionId = definition?.id;
  const designId = design?.id;
  const playable = definition ? isPlayable(definition) : false;
  // A deleted download leaves the engine's preview of its type behind: it is not shown, so its
  // editing controls go with the download.
  const preview =
    active && definition && playable && enginePreview && enginePreview.type === definition.id
      ? enginePreview
      : null;
  const thumbnail = preview ? thumbnails[preview.id] : undefined;

  // The latest inputs, for effects and callbacks that must not run again when only these change.
  const latest = useRef({ input, looks });
  latest.current = { input, looks };

  const edited = useRef(false);
  const pending = useRef<PendingSave | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flush = useCallback(() => {
    const save = pending.current;
    if (!save) return;
    pending.current = null;
    const { designAction } = latest.current.input;
    void designAction(() => requireClient().updateDesign(save.designId, save.toyId, save.scale));
  }, []);

  // Opening another design, or ending the session, stores its pending change at once.
  useEffect(
    () => () => {
      flush();
      edited.current = false;
    },
    [designId, active, flush],
  );

  useEffect(() => {
    if (design) latest.current.input.onDesignScale(design.scale);
    // Only a newly shown design gives its scale; later list updates of the same design do not.
  }, [designId]);

  useEffect(() => {
    if (!ready || !active || !playable || !definitionId) return;
    // A save still waiting must read the preview before it wears the next look.
    flush();
    const { input: now, looks: stored } = latest.current;
    const look = now.design?.look ?? stored[definitionId]?.look;
    void now.command(look ? { kind: 'preview', type: definitionId, look } : { kind: 'preview', type: definitionId });
  }, [ready, active, definitionId, playable, designId, flush]);

  // Only a change of the preview or its thumbnail counts: opening the library on a preview that still
  // wears a design's look must not make that look the type's own.
  useEffect(() => {
    if (latest.current.input.view !== 'library' || !preview) return;
    const look = lookFromToy(preview);
    if (isLookCustomized(look)) {
      setLook(preview.type, { look, image: thumbnail ?? latest.current.looks[preview.type]?.image });
    } else {
      setLook(preview.type, null);
    }
  }, [preview, thumbnail, setLook]);

  useEffect(() => {
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    const open = latest.current.input.design;
    if (!open || !edited.current || !preview || preview.type !== open.type) return;
    const save: PendingSave = { designId: open.id, toyId: preview.id, scale };
    pending.current = save;
    timer.current = setTimeout(() => {
      timer.current = null;
      if (pending.current === save) flush();
    }, designSaveDelayMs);
  }, [preview, thumbnail, scale, flush]);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const edit = useCallback(() => {
    if (latest.current.input.design) edited.current = true;
  }, []);

  const withLook = useCallback(
    (shown: LibraryDefinition) => {
      const image = looks[shown.type]?.image;
      return image ? { ...shown, image } : shown;
    },
    [looks],
  );

  const image = thumbnail ?? design?.image ?? (definition ? looks[definition.type]?.image : undefined);

  return useMemo(
    () => ({ preview, looks, image, withLook, edit }),
    [preview, looks, image, withLook, edit],
  );
}

function requireClient() {
  const client = window.twirlo;
  if (!client) throw new Error('No native client');
  return client;
}
