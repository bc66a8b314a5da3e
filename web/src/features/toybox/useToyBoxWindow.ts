import { useCallback, useState } from 'react';
import { readEveryModel, webStorage, writeEveryModel, type EveryModelStorage } from './everyModel.ts';
import type { ToyBoxViewName } from './selection.ts';
import { initialPendingSettings, type PendingSettings, type SettingsTab } from './toyBoxWindow.ts';

/** The toy box's own state: the open view, the selections, and the window's panels. */
export interface ToyBoxWindow {
  readonly view: ToyBoxViewName;
  readonly selectedType: string;
  readonly selectedTypeName: string;
  readonly familyChoices: Readonly<Record<string, string>>;
  readonly query: string;
  readonly everyModel: boolean;
  readonly selectedToyId: string | undefined;
  readonly selectedDesignId: string | undefined;
  readonly pendingSettings: PendingSettings;
  readonly helpOpen: boolean;
  readonly confirmingQuit: boolean;
  readonly settingsTab: SettingsTab | undefined;
  readonly laterVersion: string | undefined;
  readonly confirmingDesignDelete: boolean;
  readonly setView: (view: ToyBoxViewName) => void;
  /** Selects a type of the library, with its name and family. */
  readonly chooseType: (type: string, name: string, familyId: string) => void;
  readonly setQuery: (query: string) => void;
  readonly setEveryModel: (on: boolean) => void;
  readonly setSelectedToyId: (id: string | undefined) => void;
  readonly setSelectedDesignId: (id: string | undefined) => void;
  readonly setPendingSettings: (settings: PendingSettings) => void;
  readonly setPendingScale: (scale: number) => void;
  readonly toggleHelp: () => void;
  readonly setHelpOpen: (open: boolean) => void;
  readonly setConfirmingQuit: (confirming: boolean) => void;
  readonly setSettingsTab: (tab: SettingsTab | undefined) => void;
  readonly setLaterVersion: (version: string | undefined) => void;
  readonly setConfirmingDesignDelete: (confirming: boolean) => void;
  /** Opens On Your Desktop on a toy (the quick controls' request). */
  readonly openDeskToy: (toyId: string) => void;
}

export function useToyBoxWindow(storage: EveryModelStorage | null = webStorage()): ToyBoxWindow {
  const [view, setView] = useState<ToyBoxViewName>('library');
  const [selectedType, setSelectedType] = useState('spinner');
  const [selectedTypeName, setSelectedTypeName] = useState('Spinner');
  const [familyChoices, setFamilyChoices] = useState<Readonly<Record<string, string>>>({ spinners: 'spinner' });
  const [query, setQuery] = useState('');
  const [everyModel, setEveryModelState] = useState(() => readEveryModel(storage));
  const [selectedToyId, setSelectedToyId] = useState<string | undefined>();
  const [selectedDesignId, setSelectedDesignId] = useState<string | undefined>();
  const [pendingSettings, setPendingSettings] = useState<PendingSettings>(initialPendingSettings);
  const [helpOpen, setHelpOpen] = useState(false);
  const [confirmingQuit, setConfirmingQuit] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab | undefined>();
  const [laterVersion, setLaterVersion] = useState<string | undefined>();
  const [confirmingDesignDelete, setConfirmingDesignDelete] = useState(false);
  const [storageAtStart] = useState(() => storage);

  const chooseType = useCallback((type: string, name: string, familyId: string) => {
    setSelectedType(type);
    setSelectedTypeName(name);
    setFamilyChoices((choices) => (choices[familyId] === type ? choices : { ...choices, [familyId]: type }));
  }, []);

  const setEveryModel = useCallback(
    (on: boolean) => {
      writeEveryModel(storageAtStart, on);
      setEveryModelState(on);
    },
    [storageAtStart],
  );

  const setPendingScale = useCallback((scale: number) => {
    setPendingSettings((settings) => (settings.scale === scale ? settings : { ...settings, scale }));
  }, []);

  const toggleHelp = useCallback(() => setHelpOpen((open) => !open), []);

  const openDeskToy = useCallback((toyId: string) => {
    setSelectedToyId(toyId);
    setView('desktop');
  }, []);

  return {
    view,
    selectedType,
    selectedTypeName,
    familyChoices,
    query,
    everyModel,
    selectedToyId,
    selectedDesignId,
    pendingSettings,
    helpOpen,
    confirmingQuit,
    settingsTab,
    laterVersion,
    confirmingDesignDelete,
    setView,
    chooseType,
    setQuery,
    setEveryModel,
    setSelectedToyId,
    setSelectedDesignId,
    setPendingSettings,
    setPendingScale,
    toggleHelp,
    setHelpOpen,
    setConfirmingQuit,
    setSettingsTab,
    setLaterVersion,
    setConfirmingDesignDelete,
    openDeskToy,
  };
}
