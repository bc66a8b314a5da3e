import { InspectorSection } from '../../components/InspectorSection.tsx';
import { presetsOfKind } from '../../rules/presets.ts';
import type { WellFormedToy } from '../../rules/wellFormedToy.ts';
import type { ColorChanges, EngineCommand, OptionValue } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';
import { ColorSlots } from '../looks/ColorSlots.tsx';
import { LookPresets } from '../looks/LookPresets.tsx';
import { OptionControls } from '../looks/OptionControls.tsx';
import { ResetColorsButton } from '../looks/ResetColorsButton.tsx';

export interface LookSectionsProps {
  /** The placed toy, else the preview toy. */
  target: WellFormedToy;
  definition: LibraryDefinition;
  disabled: boolean;
  onPreset: (command: EngineCommand) => void;
  onColors: (colors: ColorChanges) => void;
  onOption: (optionId: string, value: OptionValue | null) => void;
}

/** The "Presets", "Colors" and "Layout" sections of the toy's look, each only when it has something to show. */
export function LookSections({ target, definition, disabled, onPreset, onColors, onOption }: LookSectionsProps) {
  const hasStyles = presetsOfKind(target, 'style').length > 0;
  const hasPalettes = presetsOfKind(target, 'palette').length > 0;
  const layoutOptions = target.options.filter((option) => option.group === 'layout');
  const styleImages = { original: definition.image, ...definition.presetImages };
  return (
    <>
      {hasStyles && (
        <InspectorSection title="Presets">
          <LookPresets toy={target} kind="style" images={styleImages} disabled={disabled} onPreset={onPreset} />
        </InspectorSection>
      )}
      {target.colors.length > 0 && (
        <InspectorSection
          title="Colors"
          action={hasPalettes ? undefined : <ResetColorsButton toy={target} disabled={disabled} onColors={onColors} />}
        >
          {hasPalettes && <LookPresets toy={target} kind="palette" disabled={disabled} onPreset={onPreset} />}
          <ColorSlots toy={target} disabled={disabled} onColors={onColors} />
        </InspectorSection>
      )}
      {layoutOptions.length > 0 && (
        <InspectorSection title="Layout">
          <OptionControls options={layoutOptions} disabled={disabled} onChange={onOption} />
        </InspectorSection>
      )}
    </>
  );
}
