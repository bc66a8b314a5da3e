import { useState } from 'react';
import { SettingsSheet } from '../../src/features/settings/SettingsSheet.tsx';
import { supportEmailAddress } from '../../src/features/settings/pageConstants.ts';
import type { SettingsSectionId } from '../../src/features/settings/settingsSections.ts';
import { UpdateReadyAside } from '../../src/features/settings/UpdateReadyAside.tsx';
import { UsageAsk } from '../../src/features/settings/UsageAsk.tsx';
import { useShellConnection } from '../../src/native/useShellConnection.ts';

export type GalleryNotice = 'update' | 'usage';

export interface SettingsGalleryProps {
  sheet?: SettingsSectionId;
  notice?: GalleryNotice;
}

/**
 * The settings sheet or one bottom-left notice over a stand-in window, fed by a scripted session
 * through the real client object and page connection.
 */
export function SettingsGallery({ sheet, notice }: SettingsGalleryProps) {
  const shell = useShellConnection();
  const [tab, setTab] = useState(sheet);
  const [laterVersion, setLaterVersion] = useState<string>();
  const [copies, setCopies] = useState(0);
  const { update, telemetry } = shell;
  const updateHeld = (update?.phase === 'available' || update?.phase === 'downloading') && update.version !== laterVersion;

  return (
    <div className="settings-gallery" data-version={shell.version} data-copies={copies}>
      <div className="gallery-window" aria-hidden="true">
        <span className="wordmark">tumblora</span>
        <div className="gallery-window-body">
          <div className="gallery-window-panel" />
          <div className="gallery-window-panel" />
        </div>
      </div>
      <button type="button" className="button secondary gallery-open" onClick={() => setTab('general')}>
        Open settings
      </button>
      {tab && (
        <SettingsSheet
          tab={tab}
          telemetry={telemetry}
          launchAtLogin={shell.launchAtLogin}
          update={update}
          version={shell.appVersion}
          supportEmail={supportEmailAddress}
          bump={shell.state.bump ?? true}
          gravity={shell.state.gravity ?? true}
          onBump={(enabled) => void shell.command({ kind: 'bump', enabled })}
          onGravity={(enabled) => void shell.command({ kind: 'gravity', enabled })}
          onCopyDetails={() => setCopies((count) => count + 1)}
          onClose={() => setTab(undefined)}
        />
      )}
      {!tab && notice === 'update' && update && updateHeld && (
        <UpdateReadyAside update={update} onLater={() => setLaterVersion(update.version)} />
      )}
      {!tab && notice === 'usage' && telemetry?.ask === true && <UsageAsk />}
    </div>
  );
}
