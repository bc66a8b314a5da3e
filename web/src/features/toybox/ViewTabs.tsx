import type { ToyBoxViewName } from './selection.ts';
import { ViewTab } from './ViewTab.tsx';

export interface ViewTabsProps {
  view: ToyBoxViewName;
  designCount: number;
  deskCount: number;
  onView: (view: ToyBoxViewName) => void;
}

export function ViewTabs({ view, designCount, deskCount, onView }: ViewTabsProps) {
  return (
    <nav className="view-tabs" aria-label="Toy box views">
      <ViewTab open={view === 'library'} onClick={() => onView('library')}>
        Library
      </ViewTab>
      <ViewTab open={view === 'designs'} label={`Your Designs ${designCount}`} onClick={() => onView('designs')}>
        Your Designs
        {designCount > 0 && <span className="count-badge">{designCount}</span>}
      </ViewTab>
      <ViewTab open={view === 'desktop'} label={`On Your Desktop ${deskCount}`} onClick={() => onView('desktop')}>
        On Your Desktop
        <span className="count-badge">{deskCount}</span>
      </ViewTab>
    </nav>
  );
}
