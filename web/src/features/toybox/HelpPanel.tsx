import { X } from 'lucide-react';
import { GestureItem } from './GestureItem.tsx';
import { helpGestures } from './gestures.ts';

export interface HelpPanelProps {
  modifierKey: string;
  onClose: () => void;
}

export function HelpPanel({ modifierKey, onClose }: HelpPanelProps) {
  return (
    <section className="help-panel" aria-label="How to play">
      {helpGestures(modifierKey).map((gesture) => (
        <GestureItem key={gesture.word} gesture={gesture} />
      ))}
      <button type="button" className="icon-button" aria-label="Close help" onClick={onClose}>
        <X size={14} />
      </button>
    </section>
  );
}
