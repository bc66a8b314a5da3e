import type { ReactNode } from 'react';

export interface IconButtonProps {
  label: string;
  disabled?: boolean;
  onClick?: () => void;
  /** The icon. */
  children: ReactNode;
}

/** A round button showing only an icon; its label is what assistive technology reads and the tooltip. */
export function IconButton({ label, disabled, onClick, children }: IconButtonProps) {
  return (
    <button type="button" className="icon-button" aria-label={label} title={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}
