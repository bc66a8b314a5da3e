import type { ReactNode } from 'react';
import type { ToyBoxViewName } from './selection.ts';

export interface ViewTabsProps {
  view: ToyBoxViewName;
  designCount: number;
  deskCount: number;
  onView: (view: ToyBoxViewName) => void;
}

interface TabProps {
  open: boolean;
  label?: string;
  onClick: () => void;
  children: ReactNode;
}

function Tab({ open, label, onClick, children }: TabProps) {
  return (
    <button
      type="button"
      className={open ? 'active' : undefined}
      aria-pressed={open}
      aria-label={label}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function ViewTabs({ view, designCount, deskCount, onView }: ViewTabsProps) {
  return (
    <nav className="view-tabs" aria-label="Toy box views">
      <Tab open={view === 'library'} onClick={() => onView('library')}>
        Library
      </Tab>
      <Tab open={view === 'designs'} label={`Your Designs ${designCount}`} onClick={() => onView('designs')}>
        Your Designs
        {designCount > 0 && <span className="count-badge">{designCount}</span>}
      </Tab>
      <Tab open={view === 'desktop'} label={`On Your Desktop ${deskCount}`} onClick={() => onView('desktop')}>
        On Your Desktop
        <span className="count-badge">{deskCount}</span>
      </Tab>
    </nav>
  );
}
