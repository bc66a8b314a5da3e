import type { ReactNode } from 'react';

export interface ViewTabProps {
  open: boolean;
  label?: string;
  onClick: () => void;
  children: ReactNode;
}

// One view tab: white and pressed while its view is open.
export function ViewTab({ open, label, onClick, children }: ViewTabProps) {
  return (
    <button type="button" className={open ? 'active' : undefined} aria-pressed={open} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}
