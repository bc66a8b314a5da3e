import { Copy, EyeOff, LocateFixed, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { IconButton } from '../src/components/IconButton.tsx';
import { PackImage } from '../src/components/PackImage.tsx';
import { RangeControl } from '../src/components/RangeControl.tsx';
import { ToggleControl } from '../src/components/ToggleControl.tsx';
import { DownloadActivity } from '../src/features/downloads/DownloadActivity.tsx';
import { ColorSlots } from '../src/features/looks/ColorSlots.tsx';
import { LookPresets } from '../src/features/looks/LookPresets.tsx';
import { OptionControls } from '../src/features/looks/OptionControls.tsx';
import { optionLayout, type OptionLayout } from '../src/features/looks/optionLayout.ts';
import { ResetColorsButton } from '../src/features/looks/ResetColorsButton.tsx';
import clickerPreview from '../src/images/clicker/preview.png';
import panicKey from '../src/images/clicker/panic-key.png';
import { useShellConnection } from '../src/native/useShellConnection.ts';
import { wellFormedOptions } from '../src/rules/wellFormedToy.ts';
import type { ColorChanges, EngineCommand, OptionValue, ToyInstance } from '../src/types/bridge.ts';
import { galleryDefinitions } from './galleryDefinitions.ts';
import { Specimen } from './Specimen.tsx';

const styleImages = { original: clickerPreview, 'macro-pad': 'pack:macro-pad.png', 'panic-key': panicKey };
const optionsIn = (toy: ToyInstance | undefined, layout: OptionLayout) =>
  wellFormedOptions(toy?.options).filter((option) => optionLayout(option) === layout);

/** Every look control in each of its layouts, fed by the recorded session through the real connection. */
export function ControlsGallery() {
  const shell = useShellConnection();
  const [disabledByUser, setDisabled] = useState(false);
  const [volume, setVolume] = useState(60);
  const [sound, setSound] = useState(true);
  const [scale, setScale] = useState(120);
  const disabled = disabledByUser || shell.status !== 'ready';

  const [clicker, dials] = ['7', '8'].map((id) => shell.state.toys.find((toy) => toy.id === id));
  const send = (command: EngineCommand) => void shell.command(command);
  const onColors = (toy: ToyInstance) => (colors: ColorChanges) => send({ kind: 'colors', id: toy.id, colors });
  const onOption = (toy: ToyInstance | undefined) => (id: string, value: OptionValue | null) => {
    if (toy) send({ kind: 'options', id: toy.id, options: { [id]: value } });
  };

  return (
    <main className="controls-gallery" data-version={shell.version} data-disabled={disabled}>
      <div className="gallery-switch">
        <ToggleControl label="Disable every control" checked={disabledByUser} onChange={setDisabled} />
      </div>
      {clicker && (
        <>
          <Specimen name="look-presets-style" title="Presets">
            <LookPresets toy={clicker} kind="style" images={styleImages} disabled={disabled} onPreset={send} />
          </Specimen>
          <Specimen name="color-slots" title="Colors">
            <LookPresets toy={clicker} kind="palette" disabled={disabled} onPreset={send} />
            <ColorSlots toy={clicker} disabled={disabled} onColors={onColors(clicker)} />
          </Specimen>
          <Specimen
            name="color-slots-reset"
            title="Colors"
            action={<ResetColorsButton toy={clicker} disabled={disabled} onColors={onColors(clicker)} />}
          >
            <ColorSlots toy={clicker} disabled={disabled} onColors={onColors(clicker)} />
          </Specimen>
        </>
      )}
      <Specimen name="option-stepper" title="Layout">
        <OptionControls options={optionsIn(dials, 'stepper')} disabled={disabled} onChange={onOption(dials)} />
      </Specimen>
      <Specimen name="option-segmented" title="Layout">
        <OptionControls options={optionsIn(dials, 'segmented')} disabled={disabled} onChange={onOption(dials)} />
      </Specimen>
      <Specimen name="option-dropdown" title="Layout">
        <OptionControls options={optionsIn(dials, 'dropdown')} disabled={disabled} onChange={onOption(dials)} />
      </Specimen>
      <Specimen name="option-range" title="Feel">
        <OptionControls options={optionsIn(dials, 'range')} disabled={disabled} onChange={onOption(dials)} />
      </Specimen>
      <Specimen name="range-single" title="Size">
        <RangeControl
          label="Size"
          value={scale}
          min={50}
          max={250}
          step={5}
          disabled={disabled}
          onChange={setScale}
          onReset={scale !== 100 ? () => setScale(100) : undefined}
        />
      </Specimen>
      <Specimen
        name="toggle-sound"
        title="Sound"
        action={<ToggleControl label="Toy sound" hideLabel checked={sound} disabled={disabled} onChange={setSound} />}
      >
        <RangeControl label="Volume" value={volume} disabled={disabled || !sound} onChange={setVolume} />
      </Specimen>
      <Specimen name="toggle-labelled" title="Feel">
        <ToggleControl label="Lock" checked={false} disabled={disabled} onChange={() => {}} />
        <ToggleControl label="Bump into each other" checked disabled={disabled} onChange={() => {}} />
      </Specimen>
      <Specimen name="icon-buttons" title="Actions">
        <div className="gallery-row">
          <IconButton label="Bring into View" disabled={disabled}>
            <LocateFixed size={16} />
          </IconButton>
          <IconButton label="Hide" disabled={disabled}>
            <EyeOff size={16} />
          </IconButton>
          <IconButton label="Duplicate" disabled={disabled}>
            <Copy size={16} />
          </IconButton>
          <IconButton label="Remove Toy" disabled={disabled}>
            <Trash2 size={16} />
          </IconButton>
        </div>
      </Specimen>
      <Specimen name="pack-images" title="Pictures">
        <div className="gallery-row">
          <PackImage src="pack:macro-pad.png" alt="" width={64} height={48} />
          <PackImage src={clickerPreview} alt="" width={64} height={48} />
          <PackImage src="" alt="" />
        </div>
      </Specimen>
      <div className="gallery-specimen" data-specimen="download-activity">
        <DownloadActivity
          definitions={galleryDefinitions(shell.content.toys)}
          onSelect={() => {}}
          onCancel={(id) => void shell.cancelDownload(id)}
        />
      </div>
    </main>
  );
}
