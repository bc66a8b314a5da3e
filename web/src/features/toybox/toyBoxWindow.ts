export type SettingsTab = 'general' | 'about';

/** Size and sound for the next toy added from the library or a design. */
export interface PendingSettings {
  readonly scale: number;
  readonly volume: number;
  readonly sound: boolean;
}

export const initialPendingSettings: PendingSettings = Object.freeze({ scale: 1, volume: 1, sound: true });
