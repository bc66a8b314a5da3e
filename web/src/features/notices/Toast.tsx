import { X } from 'lucide-react';

export interface ToastProps {
  /** The connection's error text; while set it is what the toast shows. */
  error: string | null | undefined;
  notice: string;
  onDismiss: () => void;
}

// The window's one toast: an error until dismissed, else the current notice.
export function Toast({ error, notice, onDismiss }: ToastProps) {
  if (!error && !notice) return null;
  return (
    <div className={error ? 'toast toast-error' : 'toast'} role={error ? 'alert' : 'status'}>
      <span>{error || notice}</span>
      <button type="button" className="icon-button" aria-label="Dismiss notification" onClick={onDismiss}>
        <X size={15} />
      </button>
    </div>
  );
}
