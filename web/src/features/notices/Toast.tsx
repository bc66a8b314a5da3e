import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useReducer, useRef } from 'react';
import { toastPlacement, type Rect } from './toastPlacement.ts';

export interface ToastProps {
  /** The connection's error text; while set it is what the toast shows. */
  error: string | null | undefined;
  notice: string;
  onDismiss: () => void;
}

// What the toast must never cover: the inspector (its main button sits at its bottom edge) and
// the bottom-left notices with their buttons. While the settings sheet is open its backdrop covers
// them, and the toast keeps its usual place below the sheet, whose controls stay clear of its
// bottom edge by the sheet's padding.
const keptClear = '.inspector, .telemetry-ask';

function placeToast(toast: HTMLDivElement) {
  // Measured at its own size first: the place decides how wide it may be.
  toast.style.maxWidth = '';
  toast.style.left = '';
  toast.style.bottom = '';
  toast.style.transform = '';
  const own = toast.getBoundingClientRect();
  const avoid: Rect[] = document.querySelector('.sheet-backdrop')
    ? []
    : [...document.querySelectorAll(keptClear)].map((element) => element.getBoundingClientRect());
  const place = toastPlacement(window.innerWidth, window.innerHeight, own.width, own.height, avoid);
  toast.style.maxWidth = `${place.maxWidth}px`;
  toast.style.left = `${place.left}px`;
  toast.style.bottom = `${place.bottom}px`;
  toast.style.transform = 'none';
}

// The window's one toast: an error until dismissed, else the current notice.
export function Toast({ error, notice, onDismiss }: ToastProps) {
  const toast = useRef<HTMLDivElement>(null);
  const [, resized] = useReducer((count: number) => count + 1, 0);

  // Placed again after every render of the window around it and whenever the window resizes.
  useLayoutEffect(() => {
    if (toast.current) placeToast(toast.current);
  });
  useEffect(() => {
    window.addEventListener('resize', resized);
    return () => window.removeEventListener('resize', resized);
  }, []);

  if (!error && !notice) return null;
  return (
    <div ref={toast} className={error ? 'toast toast-error' : 'toast'} role={error ? 'alert' : 'status'}>
      <span>{error || notice}</span>
      <button type="button" className="icon-button" aria-label="Dismiss notification" onClick={onDismiss}>
        <X size={15} />
      </button>
    </div>
  );
}
