export interface ToggleControlProps {
  label: string;
  /** Keeps the label for assistive technology only. */
  hideLabel?: boolean;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}

/** A labelled switch. */
export function ToggleControl({ label, hideLabel, checked, disabled, onChange }: ToggleControlProps) {
  return (
    <label className="toggle-control">
      {!hideLabel && <span>{label}</span>}
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        aria-label={hideLabel ? label : undefined}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="toggle-track" aria-hidden="true" />
    </label>
  );
}
