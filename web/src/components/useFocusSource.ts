import { useEffect } from 'react';

// Marks the document root with how the focus last moved: data-focus-source "keyboard" after a
// key press, "pointer" after a pointer press. WebKitGTK stops matching :focus-visible on a radio
// reached with the arrow keys inside its group, so the styles of such controls read this mark
// together with :focus to keep showing where the keyboard is.
export function useFocusSource(): void {
  useEffect(() => {
    const root = document.documentElement;
    const fromKeyboard = (event: KeyboardEvent) => {
      if (event.key !== 'Shift' && event.key !== 'Control' && event.key !== 'Alt' && event.key !== 'Meta') {
        root.dataset.focusSource = 'keyboard';
      }
    };
    const fromPointer = () => {
      root.dataset.focusSource = 'pointer';
    };
    document.addEventListener('keydown', fromKeyboard, true);
    document.addEventListener('pointerdown', fromPointer, true);
    return () => {
      document.removeEventListener('keydown', fromKeyboard, true);
      document.removeEventListener('pointerdown', fromPointer, true);
      delete root.dataset.focusSource;
    };
  }, []);
}
