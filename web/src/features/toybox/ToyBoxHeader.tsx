import { CircleHelp, Settings } from 'lucide-react';
import type { MasterSound } from '../../types/bridge.ts';
import { MasterVolume } from './MasterVolume.tsx';
import { QuitControl } from './QuitControl.tsx';
import type { ToyBoxViewName } from './selection.ts';
import { ViewTabs } from './ViewTabs.tsx';

export interface ToyBoxHeaderProps {
  view: ToyBoxViewName;
  designCount: number;
  deskCount: number;
  master: MasterSound;
  ready: boolean;
  helpOpen: boolean;
  confirmingQuit: boolean;
  onView: (view: ToyBoxViewName) => void;
  onToggleMute: () => void;
  onVolume: (percent: number) => void;
  onSettings: () => void;
  onToggleHelp: () => void;
  onConfirmingQuit: (confirming: boolean) => void;
  onQuit: () => void;
}

export function ToyBoxHeader(props: ToyBoxHeaderProps) {
  return (
    <header className="app-header">
      <span className="wordmark">tumblora</span>
      <ViewTabs view={props.view} designCount={props.designCount} deskCount={props.deskCount} onView={props.onView} />
      <div className="header-actions">
        <MasterVolume
          master={props.master}
          ready={props.ready}
          onToggleMute={props.onToggleMute}
          onVolume={props.onVolume}
        />
        <button type="button" className="icon-button" aria-label="Settings" title="Settings" onClick={props.onSettings}>
          <Settings size={16} />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label="How to play"
          title="How to play"
          aria-expanded={props.helpOpen}
          onClick={props.onToggleHelp}
        >
          <CircleHelp size={16} />
        </button>
        <QuitControl confirming={props.confirmingQuit} onConfirming={props.onConfirmingQuit} onQuit={props.onQuit} />
      </div>
    </header>
  );
}
