import { Copy, Eye, EyeOff, LocateFixed, Trash2 } from 'lucide-react';
import { IconButton } from '../../components/IconButton.tsx';
import { isLookCustomized } from '../../rules/looks/isLookCustomized.ts';
import { lookFromToy } from '../../rules/looks/lookFromToy.ts';
import type { WellFormedToy } from '../../rules/wellFormedToy.ts';
import { SaveDesignButton } from '../designs/SaveDesignButton.tsx';

export interface InstanceActionsProps {
  instance: WellFormedToy;
  /** The toy type's name. */
  name: string;
  /** The engine's scale of the toy, as shown. */
  scale: number;
  disabled: boolean;
  onReveal: () => void;
  onHide: (hidden: boolean) => void;
  onDuplicate: () => void;
  onSaveDesign: (name: string) => Promise<boolean>;
  onRemove: () => void;
}

/** The row of buttons that act on a placed toy. */
export function InstanceActions({
  instance,
  name,
  scale,
  disabled,
  onReveal,
  onHide,
  onDuplicate,
  onSaveDesign,
  onRemove,
}: InstanceActionsProps) {
  const hidden = instance.hidden === true;
  const customized = isLookCustomized(lookFromToy(instance)) || scale !== 1;
  return (
    <div className="instance-actions">
      <IconButton label="Bring into View" disabled={disabled} onClick={() => onReveal()}>
        <LocateFixed size={16} />
      </IconButton>
      <IconButton label={hidden ? 'Show' : 'Hide'} disabled={disabled} onClick={() => onHide(!hidden)}>
        {hidden ? <Eye size={16} /> : <EyeOff size={16} />}
      </IconButton>
      <IconButton label="Duplicate" disabled={disabled} onClick={() => onDuplicate()}>
        <Copy size={16} />
      </IconButton>
      <SaveDesignButton
        key={instance.id}
        defaultName={`My ${name}`}
        disabled={disabled}
        customized={customized}
        onSave={onSaveDesign}
      />
      <IconButton label="Remove Toy" disabled={disabled} onClick={() => onRemove()}>
        <Trash2 size={16} />
      </IconButton>
    </div>
  );
}
