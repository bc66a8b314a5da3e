import { useEffect, useId, useState, type CSSProperties } from 'react';
import { rangeFill, roundHalfUp } from './rangeFill.ts';

export interface RangeControlProps {
  label: string;
  value: number;
  min?: number;
  max?: number;
  step?: number;
  /** Written after the read-out; an empty text writes none. */
  unit?: string;
  disabled?: boolean;
  onChange: (value: number) => void;
  /** When given, a "Reset" button calls it. */
  onReset?: () => void;
}

/**
 * A labelled slider. While the pointer holds it, it keeps its own value, so snapshots arriving
 * during a drag do not pull the thumb away; on release it shows the latest value it was given.
 */
export function RangeControl({
  label,
  value,
  min = 0,
  max = 100,
  step = 1,
  unit = '%',
  disabled,
  onChange,
  onReset,
}: RangeControlProps) {
  const id = useId();
  const [local, setLocal] = useState(value);
  const [dragging, setDragging] = useState(false);

  useEffect(() => {
    if (!dragging) setLocal(value);
  }, [value, dragging]);

  const release = () => setDragging(false);
  const fill = { '--range-fill': rangeFill(local, min, max) } as CSSProperties;

  return (
    <div className="range-control">
      <div className="control-heading">
        <label htmlFor={id}>{label}</label>
        <div className="control-value">
          <output htmlFor={id}>{`${roundHalfUp(local)}${unit}`}</output>
          {onReset && (
            <button type="button" className="text-button" disabled={disabled} onClick={onReset}>
              Reset
            </button>
          )}
        </div>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={step}
        value={local}
        disabled={disabled}
        style={fill}
        onPointerDown={() => setDragging(true)}
        onPointerUp={release}
        onPointerCancel={release}
        onBlur={release}
        onChange={(event) => {
          const next = Number(event.target.value);
          setLocal(next);
          onChange(next);
        }}
      />
    </div>
  );
}
