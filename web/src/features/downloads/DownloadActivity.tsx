import '../../styles/downloads.css';
import type { LibraryDefinition } from '../../types/library.ts';
import { downloadStatusText } from './downloadStatusText.ts';

export interface DownloadActivityProps {
  /** The page's whole list of toy definitions, in list order. */
  definitions: readonly LibraryDefinition[];
  onSelect: (id: string) => void;
  onCancel: (id: string) => void;
}

const listedPhases = new Set(['downloading', 'verifying', 'error']);

/** The "Downloads" list: every toy that is downloading, or whose last download failed. */
export function DownloadActivity({ definitions, onSelect, onCancel }: DownloadActivityProps) {
  const rows = definitions.filter((definition) => listedPhases.has(definition.download?.phase ?? ''));
  if (rows.length === 0) return null;
  return (
    <section className="download-activity" aria-label="Downloads">
      {rows.map((definition) => (
        <div className="download-activity-row" key={definition.id} data-toy-id={definition.id}>
          <div>
            <button
              type="button"
              className="text-button"
              aria-label={`Show ${definition.name}`}
              onClick={() => onSelect(definition.id)}
            >
              {definition.name}
            </button>
            <span role="status">{downloadStatusText(definition)}</span>
          </div>
          {definition.download?.phase !== 'error' && (
            <button
              type="button"
              className="button quiet"
              aria-label={`Cancel download for ${definition.name}`}
              onClick={() => onCancel(definition.id)}
            >
              Cancel
            </button>
          )}
        </div>
      ))}
    </section>
  );
}
