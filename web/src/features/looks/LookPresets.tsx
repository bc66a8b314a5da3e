import '../../styles/look-controls.css';
import { PackImage } from '../../components/PackImage.tsx';
import { presetCommand, presetsOfKind, selectedPreset, slotColors, type PresetKind } from '../../rules/presets.ts';
import type { EngineCommand, ToyInstance, ToyPreset } from '../../types/bridge.ts';
import { lookPieBackground } from './lookPieBackground.ts';
import { useWellFormedToy } from './useWellFormedToy.ts';

export interface LookPresetsProps {
  toy: ToyInstance;
  kind: PresetKind;
  /** Preset id (and "original") to the chip's picture; without it the chips show colour pies. */
  images?: Readonly<Record<string, string>>;
  disabled?: boolean;
  onPreset: (command: EngineCommand) => void;
}

const originalChip: ToyPreset = { id: 'original', label: 'Original', options: {}, colors: {} };

/** The chips of a toy's style presets or colour palettes, led by "Original". */
export function LookPresets({ toy: givenToy, kind, images, disabled, onPreset }: LookPresetsProps) {
  const toy = useWellFormedToy(givenToy);
  if (!toy) return null;
  const chips = [originalChip, ...presetsOfKind(toy, kind)];
  const current = selectedPreset(toy, kind);

  return (
    <div className="look-presets" role="radiogroup" aria-label={kind === 'style' ? 'Presets' : 'Palettes'}>
      {chips.map((chip, index) => {
        const isOriginal = index === 0;
        const selected = current !== null && chip.id === current;
        const classes = ['look-chip', images && 'pictured', selected && 'selected'].filter(Boolean).join(' ');
        const chipColors = slotColors(toy, chip);
        const colors = toy.colors.map((slot) => chipColors[slot.id] ?? slot.default);
        return (
          <button
            key={`${index}:${chip.id}`}
            type="button"
            role="radio"
            aria-checked={selected}
            className={classes}
            disabled={disabled}
            onClick={() => onPreset(presetCommand(toy, isOriginal ? undefined : chip, kind))}
          >
            {images ? (
              <span className="look-image" aria-hidden="true">
                {images[chip.id] && <PackImage src={images[chip.id]} alt="" draggable={false} />}
              </span>
            ) : (
              <span className="look-pie" aria-hidden="true" style={{ background: lookPieBackground(colors) }} />
            )}
            <span className="look-name">{chip.label}</span>
          </button>
        );
      })}
    </div>
  );
}
