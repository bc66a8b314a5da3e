import { Trash2 } from 'lucide-react';
import { InspectorSection } from '../../components/InspectorSection.tsx';

export interface DesignSectionProps {
  ready: boolean;
  confirming: boolean;
  onConfirming: (confirming: boolean) => void;
  onDelete: () => void;
}

// The open design's section in the inspector: it saves itself, and deleting takes two clicks.
export function DesignSection({ ready, confirming, onConfirming, onDelete }: DesignSectionProps) {
  const remove = (
    <button
      type="button"
      className="text-button"
      disabled={!ready}
      onBlur={() => onConfirming(false)}
      onClick={() => (confirming ? onDelete() : onConfirming(true))}
    >
      <Trash2 size={12} aria-hidden="true" />
      {confirming ? 'Delete for good' : 'Delete'}
    </button>
  );
  return (
    <InspectorSection title="Design" action={remove}>
      <p className="hint">Changes save to this design as you make them.</p>
    </InspectorSection>
  );
}
