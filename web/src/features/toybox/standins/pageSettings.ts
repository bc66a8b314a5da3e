// Stand-in until the settings constants land.
export const supportEmailAddress = 'support@tumblora.app';

export const platformModifierKey: string = /Mac/.test(globalThis.navigator?.userAgent ?? '') ? 'cmd' : 'ctrl';
