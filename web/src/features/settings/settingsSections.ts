import { Info, LifeBuoy, Shapes, SlidersHorizontal, type LucideIcon } from 'lucide-react';

export type SettingsSectionId = 'general' | 'toys' | 'help' | 'about';

export interface SettingsSection {
  readonly id: SettingsSectionId;
  readonly label: string;
  readonly icon: LucideIcon;
}

/** The settings sheet's sections, in the order its navigation lists them. */
export const settingsSections: readonly SettingsSection[] = [
  { id: 'general', label: 'General', icon: SlidersHorizontal },
  { id: 'toys', label: 'Toys', icon: Shapes },
  { id: 'help', label: 'Help', icon: LifeBuoy },
  { id: 'about', label: 'About', icon: Info },
];
