import { EyeOff, VolumeX } from 'lucide-react';
import { PackImage } from '../../components/PackImage.tsx';
import { colorsAtDefault } from '../../rules/presets.ts';
import type { WellFormedToy } from '../../rules/wellFormedToy.ts';
import { placedToySummary } from './placedToySummary.ts';

export interface DesktopRowProps {
  toy: WellFormedToy;
  /** The toy's name and number, such as "Spinner 2". */
  label: string;
  /** The toy's thumbnail, else its definition's picture; empty when there is neither. */
  image: string;
  /** Hidden by itself or with all toys. */
  hidden: boolean;
  selected: boolean;
  onSelect: (toyId: string) => void;
}

// The colour dots show the first four slots.
const shownSlots = 4;

/** One toy on the desk: picture, label, colour dots, summary, and the muted and hidden marks. */
export function DesktopRow({ toy, label, image, hidden, selected, onSelect }: DesktopRowProps) {
  const customColors = !colorsAtDefault(toy);
  return (
    <button
      type="button"
      className={selected ? 'desktop-row selected' : 'desktop-row'}
      aria-pressed={selected}
      aria-label={`Edit ${label}`}
      onClick={() => onSelect(toy.id)}
    >
      {image ? (
        <PackImage src={image} alt="" width={74} height={64} />
      ) : (
        <span className="desktop-preview-placeholder" aria-hidden="true" />
      )}
      <span className="desktop-row-copy">
        <strong>
          <span className="desktop-row-label">{label}</span>
          {customColors && (
            <span className="row-swatches" aria-label="Custom colors">
              {toy.colors.slice(0, shownSlots).map((slot) => (
                <i key={slot.id} style={{ background: slot.value }} />
              ))}
            </span>
          )}
        </strong>
        <span>{placedToySummary(toy, hidden)}</span>
      </span>
      {toy.sound === false && <VolumeX size={16} aria-label="Muted" />}
      {hidden && <EyeOff size={16} aria-label="Hidden" />}
    </button>
  );
}
