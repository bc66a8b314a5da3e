// Two small constants of the page.

// Replaced at build time by the page build's support address (vite.config.ts, from
// TUMBLORA_SUPPORT_EMAIL).
declare const __TUMBLORA_SUPPORT_EMAIL__: string;

/** The support e-mail address shown in the settings' Help section and after "Copy details". */
export const supportEmailAddress: string = __TUMBLORA_SUPPORT_EMAIL__;

/** The key held with a right drag to turn a toy: "cmd" on a Mac, "ctrl" elsewhere. */
export const modifierKeyFor = (userAgent: string): 'cmd' | 'ctrl' => (userAgent.includes('Mac') ? 'cmd' : 'ctrl');

export const platformModifierKey = modifierKeyFor(globalThis.navigator?.userAgent ?? '');
