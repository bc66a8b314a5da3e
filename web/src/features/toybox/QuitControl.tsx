import { Power } from 'lucide-react';
import { useEffect, useRef } from 'react';

export interface QuitControlProps {
  confirming: boolean;
  onConfirming: (confirming: boolean) => void;
  onQuit: () => void;
}

// The power button asks once more: "Quit all toys" takes the focus, and losing it backs out.
export function QuitControl({ confirming, onConfirming, onQuit }: QuitControlProps) {
  const confirm = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (confirming) confirm.current?.focus();
  }, [confirming]);

  if (!confirming) {
    return (
      <button
        type="button"
        className="icon-button"
        aria-label="Quit Tumblora"
        title="Quit Tumblora and all toys"
        onClick={() => onConfirming(true)}
      >
        <Power size={16} />
      </button>
    );
  }
  return (
    <button ref={confirm} type="button" className="quit-confirm" onBlur={() => onConfirming(false)} onClick={onQuit}>
      Quit all toys
    </button>
  );
}
