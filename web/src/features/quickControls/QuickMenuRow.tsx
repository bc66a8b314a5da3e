import type { StepDirection } from './activateItem.ts';
import type { QuickMenuItem } from './quickMenuModel.ts';
import { SizeStepper } from './SizeStepper.tsx';

export interface QuickMenuRowProps {
  readonly item: QuickMenuItem;
  readonly active: boolean;
  readonly onHighlight: () => void;
  readonly onRun: (direction?: StepDirection) => void;
}

function rowEnd(item: QuickMenuItem, onRun: QuickMenuRowProps['onRun']) {
  if (item.kind === 'stepper') {
    return (
      <SizeStepper
        value={item.value}
        canStepDown={item.step?.down !== undefined}
        canStepUp={item.step?.up !== undefined}
        onStep={onRun}
      />
    );
  }
  if (item.kind === 'customize') return <span className="toy-menu-value">↗</span>;
  return item.value === undefined ? null : <span className="toy-menu-value">{item.value}</span>;
}

/** One row: its key, its label and its value, stepper or mark. */
export function QuickMenuRow({ item, active, onHighlight, onRun }: QuickMenuRowProps) {
  const toggle = item.kind === 'toggle';
  const className = ['toy-menu-row', active && 'active', item.id === 'remove' && 'remove'].filter(Boolean).join(' ');
  return (
    <div
      role={toggle ? 'menuitemcheckbox' : 'menuitem'}
      aria-checked={toggle ? item.value === 'on' : undefined}
      className={className}
      data-item={item.id}
      onPointerEnter={onHighlight}
      onClick={item.kind === 'stepper' ? undefined : () => onRun()}
    >
      <kbd aria-hidden="true">{item.key}</kbd>
      <span className="toy-menu-label">{item.label}</span>
      {rowEnd(item, onRun)}
    </div>
  );
}
