import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { cycleFocus } from '../../components/focusCycle.ts';
import type { TelemetryStatus, UpdateState } from '../../types/bridge.ts';
import { SettingsNav } from './SettingsNav.tsx';
import { SettingsSectionBody } from './SettingsSectionBody.tsx';
import { settingsSections, type SettingsSectionId } from './settingsSections.ts';

export interface SettingsSheetProps {
  /** The section shown when the sheet opens. */
  tab: SettingsSectionId;
  telemetry?: TelemetryStatus;
  /** Absent where starting at login is not available. */
  launchAtLogin?: boolean;
  update?: UpdateState;
  /** The application's version. */
  version?: string;
  /** The address the Help section names. */
  supportEmail: string;
  /** Collisions on. */
  bump: boolean;
  gravity: boolean;
  onBump: (enabled: boolean) => void;
  onGravity: (enabled: boolean) => void;
  onCopyDetails: () => void;
  onClose: () => void;
}

/** The settings dialog of the toy box: General, Toys, Help and About. */
export function SettingsSheet(props: SettingsSheetProps) {
  const { tab, onClose } = props;
  // Set when the sheet opens; afterwards only the section buttons change it.
  const [shown, setShown] = useState(tab);
  const dialog = useRef<HTMLElement>(null);

  // The control that had the focus when the sheet opened (the Settings button, mostly).
  const opener = useRef(document.activeElement);

  // Whenever the sheet renders with the focus outside it, it takes the focus.
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.contains(document.activeElement)) element.focus();
  });

  // Closing gives the focus back to the opener, when it is still in the page and nothing else
  // has taken the focus since.
  useEffect(() => {
    const returnTo = opener.current;
    return () => {
      const active = document.activeElement;
      const focusLeftWithSheet = active === null || active === document.body || !active.isConnected;
      if (returnTo instanceof HTMLElement && returnTo.isConnected && focusLeftWithSheet) returnTo.focus();
    };
  }, []);

  const section = settingsSections.find((entry) => entry.id === shown) ?? settingsSections[0];

  return (
    <div
      className="sheet-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        tabIndex={-1}
        className="settings-sheet"
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onClose();
          } else if (event.key === 'Tab' && dialog.current && cycleFocus(dialog.current, event.shiftKey)) {
            event.preventDefault();
          }
        }}
      >
        <SettingsNav shown={section.id} onShow={setShown} />
        <div
          className="settings-panel"
          id="settings-panel"
          role="tabpanel"
          aria-labelledby={`settings-tab-${section.id}`}
        >
          <h3 className="settings-title">{section.label}</h3>
          <SettingsSectionBody shown={section.id} {...props} />
        </div>
        <button type="button" className="icon-button sheet-close" aria-label="Close" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </section>
    </div>
  );
}
