import { AboutSection } from './AboutSection.tsx';
import { GeneralSection } from './GeneralSection.tsx';
import { HelpSection } from './HelpSection.tsx';
import type { SettingsSheetProps } from './SettingsSheet.tsx';
import type { SettingsSectionId } from './settingsSections.ts';
import { ToysSection } from './ToysSection.tsx';

export type SettingsSectionBodyProps = SettingsSheetProps & { shown: SettingsSectionId };

/** The groups of the section shown, below its title. */
export function SettingsSectionBody({ shown, ...props }: SettingsSectionBodyProps) {
  switch (shown) {
    case 'general':
      return <GeneralSection telemetry={props.telemetry} launchAtLogin={props.launchAtLogin} />;
    case 'toys':
      return <ToysSection bump={props.bump} gravity={props.gravity} onBump={props.onBump} onGravity={props.onGravity} />;
    case 'help':
      return <HelpSection supportEmail={props.supportEmail} onCopyDetails={props.onCopyDetails} />;
    case 'about':
      return <AboutSection update={props.update} version={props.version} />;
  }
}
