import { settingsSections, type SettingsSectionId } from './settingsSections.ts';

export interface SettingsNavProps {
  shown: SettingsSectionId;
  onShow: (id: SettingsSectionId) => void;
}

/** The sheet's heading and its section buttons; the Tab key moves through them as through any buttons. */
export function SettingsNav({ shown, onShow }: SettingsNavProps) {
  return (
    <nav className="settings-nav">
      <h2>Settings</h2>
      <div role="tablist" aria-orientation="vertical" aria-label="Settings sections">
        {settingsSections.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`settings-tab-${id}`}
            aria-selected={id === shown}
            aria-controls="settings-panel"
            className="settings-tab"
            onClick={() => onShow(id)}
          >
            <Icon size={16} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
    </nav>
  );
}
