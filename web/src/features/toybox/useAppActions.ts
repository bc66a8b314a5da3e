import { useCallback, useMemo } from 'react';
import type { ActionReply } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { isOk, nativeCall } from './nativeCall.ts';
import { noticeTexts } from './noticeTexts.ts';
import type { SettingsTab } from './toyBoxWindow.ts';

export interface AppActionsInput {
  /** The definition the inspector shows. */
  readonly definition: LibraryDefinition | undefined;
  readonly definitionsByType: ReadonlyMap<string, LibraryDefinition>;
  readonly supportEmail: string;
  readonly reconnect: () => Promise<void>;
  readonly refreshCatalog: () => Promise<void>;
  readonly cancelDownload: (id: string) => Promise<void>;
  readonly chooseType: (type: string, name: string, familyId: string) => void;
  readonly setSettingsTab: (tab: SettingsTab | undefined) => void;
  readonly showNotice: (text: string) => void;
}

export interface AppActions {
  readonly selectType: (type: string) => void;
  readonly acknowledgeWelcome: () => void;
  readonly copyDetails: () => void;
  readonly openLogs: () => void;
  readonly restartToys: () => void;
  readonly refreshCatalog: () => void;
  /** The downloads list's cancel, for the given toy. */
  readonly cancelListedDownload: (id: string) => void;
  /** The inspector's "Update Tumblora": checks, and opens the settings on About at once. */
  readonly checkForUpdate: () => void;
  readonly cancelShownDownload: () => void;
  readonly deleteShownDownload: () => Promise<void>;
}

const ignore = () => {};

// The window's calls that are not engine commands: welcome, diagnostics, engine restart, the
// catalogue, downloads, updates, and picking a type in the library.
export function useAppActions(input: AppActionsInput): AppActions {
  const { definition, definitionsByType, supportEmail, reconnect, refreshCatalog, cancelDownload } = input;
  const { chooseType, setSettingsTab, showNotice } = input;
  const shownId = definition?.id;

  const selectType = useCallback(
    (type: string) => {
      const picked = definitionsByType.get(type);
      if (picked) chooseType(type, picked.name, picked.familyId);
    },
    [definitionsByType, chooseType],
  );

  const copyDetails = useCallback(() => {
    nativeCall((client) => client.copyDiagnostics()).then(
      () => showNotice(noticeTexts.detailsCopied(supportEmail)),
      ignore,
    );
  }, [supportEmail, showNotice]);

  const deleteShownDownload = useCallback(async () => {
    if (shownId === undefined) return;
    let answer: ActionReply;
    try {
      answer = await nativeCall((client) => client.deleteDownload(shownId));
    } catch {
      return;
    }
    if (isOk(answer)) showNotice(noticeTexts.downloadDeleted);
    else showNotice(typeof answer?.error === 'string' && answer.error !== '' ? answer.error : noticeTexts.downloadNotDeleted);
  }, [shownId, showNotice]);

  return useMemo(
    () => ({
      selectType,
      acknowledgeWelcome: () => {
        try {
          globalThis.window?.twirlo?.welcomed();
        } catch {
          // Never reported.
        }
      },
      copyDetails,
      openLogs: () => void nativeCall((client) => client.openLogs()).catch(ignore),
      restartToys: () => void reconnect(),
      refreshCatalog: () => void refreshCatalog(),
      cancelListedDownload: (id: string) => void cancelDownload(id),
      checkForUpdate: () => {
        void nativeCall((client) => client.checkForUpdates()).catch(ignore);
        setSettingsTab('about');
      },
      cancelShownDownload: () => {
        if (shownId !== undefined) void cancelDownload(shownId);
      },
      deleteShownDownload,
    }),
    [selectType, copyDetails, reconnect, refreshCatalog, cancelDownload, setSettingsTab, shownId, deleteShownDownload],
  );
}
