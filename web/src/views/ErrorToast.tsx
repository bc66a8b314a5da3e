import { X } from 'lucide-react';

interface ErrorToastProps {
  text: string | null | undefined;
  onDismiss: () => void;
}

export function ErrorToast({ text, onDismiss }: ErrorToastProps) {
  if (!text) return null;
  return (
    <div className="toast toast-error" role="alert">
      <span>{text}</span>
      <button type="button" className="icon-button" aria-label="Dismiss notification" onClick={onDismiss}>
        <X size={15} />
      </button>
    </div>
  );
}
