import { Pipette } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createColorThrottle, type ColorThrottle } from './colorThrottle.ts';

export interface CustomColorInputProps {
  /** The slot's colour. */
  value: string;
  disabled?: boolean;
  onChange: (color: string) => void;
}

const sendInterval = 50;

/**
 * The palette's free colour choice. The colour being picked shows in the input until focus leaves
 * it, and goes out at most once per 50 ms. When focus leaves (as it does when the palette is
 * closed, before the input goes away) a colour still waiting for its turn is sent at once, so the
 * colour the user last saw is the one applied; an input removed without losing focus (the toy
 * changed or went away) drops it.
 */
export function CustomColorInput({ value, disabled, onChange }: CustomColorInputProps) {
  const [picked, setPicked] = useState<string | null>(null);
  const onChangeRef = useRef(onChange);
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
  });
  const throttle = useRef<ColorThrottle | null>(null);
  throttle.current ??= createColorThrottle(sendInterval, (color) => onChangeRef.current(color));

  useEffect(() => () => throttle.current?.cancel(), []);

  return (
    <label className="palette-custom" title="Custom color">
      <Pipette size={13} aria-hidden="true" />
      Custom
      <input
        type="color"
        aria-label="Custom color"
        disabled={disabled}
        value={picked ?? value}
        onChange={(event) => {
          setPicked(event.target.value);
          throttle.current?.push(event.target.value);
        }}
        onBlur={() => {
          throttle.current?.flush();
          setPicked(null);
        }}
      />
    </label>
  );
}
