import { InspectorSection } from '../../components/InspectorSection.tsx';
import { ToggleControl } from '../../components/ToggleControl.tsx';
import type { OptionValue, ToyAction, ToyOption } from '../../types/bridge.ts';
import { OptionControls } from '../looks/OptionControls.tsx';

export interface FeelSectionProps {
  /** The target's options of the group "feel". */
  options: readonly ToyOption[];
  /** The placed toy's actions; none for a toy that is not on the desktop. */
  actions: readonly ToyAction[];
  disabled: boolean;
  onOption: (optionId: string, value: OptionValue | null) => void;
  onAction: (actionId: string) => void;
}

/** How the toy feels: its feel options, then its switches, then one row of its one-shot actions. */
export function FeelSection({ options, actions, disabled, onOption, onAction }: FeelSectionProps) {
  if (options.length === 0 && actions.length === 0) return null;
  const switches = actions.filter((action) => action.checked !== undefined);
  const oneShots = actions.filter((action) => action.checked === undefined);
  return (
    <InspectorSection title="Feel">
      {options.length > 0 && <OptionControls options={options} disabled={disabled} onChange={onOption} />}
      {switches.map((action) => (
        <ToggleControl
          key={action.id}
          label={action.label}
          checked={action.checked === true}
          disabled={disabled}
          onChange={() => onAction(action.id)}
        />
      ))}
      {oneShots.length > 0 && (
        <div className="toy-actions">
          {oneShots.map((action) => (
            <button
              key={action.id}
              type="button"
              className="button secondary"
              disabled={disabled}
              onClick={() => onAction(action.id)}
            >
              {action.label}
            </button>
          ))}
        </div>
      )}
    </InspectorSection>
  );
}
