// The pictures of the toys that ship with the engine: page files, addressed from the page's script.
import clickerMacroPad from '../images/clicker/macro-pad.png';
import clickerPanicKey from '../images/clicker/panic-key.png';
import clickerPreview from '../images/clicker/preview.png';
import knobPreview from '../images/knob/preview.png';
import popitMega from '../images/popit/mega.png';
import popitMini from '../images/popit/mini.png';
import popitPreview from '../images/popit/preview.png';
import spinnerPreview from '../images/spinner/preview.png';
import spinnerStar from '../images/spinner/star.png';
import togglePreview from '../images/toggle/preview.png';
import toggleSwitchPanel from '../images/toggle/switch-panel.png';
import type { PresetImageMap } from '../types/library.ts';

/** Toy type to the address of its preview picture. */
export const builtinPreviewImages: Readonly<Record<string, string>> = Object.freeze({
  spinner: spinnerPreview,
  clicker: clickerPreview,
  knob: knobPreview,
  toggle: togglePreview,
  popit: popitPreview,
});

/** Toy type to its map of preset id to picture; a toy without pictured presets is absent. */
export const builtinPresetImages: Readonly<Record<string, PresetImageMap>> = Object.freeze({
  spinner: Object.freeze({ star: spinnerStar }),
  clicker: Object.freeze({ 'macro-pad': clickerMacroPad, 'panic-key': clickerPanicKey }),
  toggle: Object.freeze({ 'switch-panel': toggleSwitchPanel }),
  popit: Object.freeze({ mega: popitMega, mini: popitMini }),
});
