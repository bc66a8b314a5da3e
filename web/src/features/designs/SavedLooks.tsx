import '../../styles/designs.css';
import { X } from 'lucide-react';
import { InspectorSection } from '../../components/InspectorSection.tsx';
import { PackImage } from '../../components/PackImage.tsx';
import type { DesignRecord } from '../../types/bridge.ts';

export interface SavedLooksProps {
  /** The designs of the preview's type, in list order. */
  looks: readonly DesignRecord[];
  disabled?: boolean;
  onApply: (design: DesignRecord) => void;
  onDelete: (design: DesignRecord) => void;
}

// The saved designs of the shown type, as chips that apply or delete one.
export function SavedLooks({ looks, disabled, onApply, onDelete }: SavedLooksProps) {
  if (looks.length === 0) return null;
  return (
    <InspectorSection title="Your looks">
      <div className="saved-looks">
        {looks.map((design) => (
          <span className="saved-look" key={design.id}>
            <button
              type="button"
              disabled={disabled}
              title={design.summary.join(' · ')}
              onClick={() => onApply(design)}
            >
              {design.image && <PackImage src={design.image} alt="" />}
              {design.name}
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={`Delete ${design.name}`}
              disabled={disabled}
              onClick={() => onDelete(design)}
            >
              <X size={12} />
            </button>
          </span>
        ))}
      </div>
    </InspectorSection>
  );
}
