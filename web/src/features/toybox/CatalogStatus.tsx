import type { CatalogStatusLine } from './catalogStatus.ts';

export interface CatalogStatusProps {
  line: CatalogStatusLine;
  onRetry: () => void;
}

export function CatalogStatus({ line, onRetry }: CatalogStatusProps) {
  return (
    <div className="catalog-status" role="status">
      <span>{line.text}</span>
      {line.retry && (
        <button type="button" className="text-button" onClick={onRetry}>
          Retry
        </button>
      )}
    </div>
  );
}
