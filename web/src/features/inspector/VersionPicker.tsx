import '../../styles/inspector.css';
import { PackImage } from '../../components/PackImage.tsx';
import type { LibraryDefinition } from '../../types/library.ts';
import { downloadStatusText } from '../downloads/downloadStatusText.ts';

export interface VersionPickerProps {
  /** The definitions of one family, in list order. */
  versions: readonly LibraryDefinition[];
  /** The toy type shown. */
  selectedId: string;
  /** With a search running, the types it found; models outside it look faded but stay selectable. */
  matchingIds?: readonly string[];
  onSelect: (id: string) => void;
}

/** The "Models" of one family as chips; nothing for a family of one. */
export function VersionPicker({ versions, selectedId, matchingIds, onSelect }: VersionPickerProps) {
  if (versions.length < 2) return null;
  return (
    <fieldset className="version-picker">
      <legend>Models</legend>
      <div className="version-options">
        {versions.map((version) => {
          const selected = version.id === selectedId;
          const unmatched = matchingIds !== undefined && !matchingIds.includes(version.id);
          const classes = ['version-choice', selected && 'selected', unmatched && 'unmatched'].filter(Boolean).join(' ');
          const status = downloadStatusText(version);
          return (
            <label key={version.id} className={classes}>
              <input
                type="radio"
                name="toy-version"
                aria-label={version.name}
                value={version.id}
                checked={selected}
                onChange={() => onSelect(version.id)}
              />
              {version.image && <PackImage src={version.image} alt="" width={40} height={32} />}
              <span>
                <strong>{version.name}</strong>
                {status && <span>{status}</span>}
              </span>
            </label>
          );
        })}
      </div>
    </fieldset>
  );
}
