import '../../styles/search.css';
import { Search, X } from 'lucide-react';
import { ToggleControl } from '../../components/ToggleControl.tsx';
import { longestQuery } from '../../rules/search/searchWords.ts';

export interface LibraryToolbarProps {
  query: string;
  onQuery: (query: string) => void;
  everyModel: boolean;
  onEveryModel: (everyModel: boolean) => void;
}

// The search box and the "Every model" switch above the library grid.
export function LibraryToolbar({ query, onQuery, everyModel, onEveryModel }: LibraryToolbarProps) {
  return (
    <div className="library-toolbar" role="search" aria-label="Find toys">
      <label className="library-search-label" htmlFor="toy-search">
        Search toys
      </label>
      <div className="library-search">
        <Search size={15} aria-hidden="true" />
        <input
          id="toy-search"
          type="search"
          placeholder="Search toys"
          maxLength={longestQuery}
          value={query}
          onChange={(event) => onQuery(event.target.value)}
        />
        {query !== '' && (
          <button type="button" className="icon-button" aria-label="Clear search" onClick={() => onQuery('')}>
            <X size={14} />
          </button>
        )}
      </div>
      <ToggleControl label="Every model" checked={everyModel} onChange={onEveryModel} />
    </div>
  );
}
