import { useCallback, useEffect, useState } from 'react';

export const noticeShownMs = 4000;

interface HeldNotice {
  readonly text: string;
  /** Rises with every notice set, so the same text set again counts as a new notice. */
  readonly serial: number;
}

export interface NoticeState {
  /** The notice's text, empty when there is none. */
  readonly notice: string;
  readonly showNotice: (text: string) => void;
  /** The toast's close button: ends the error it shows, else the notice. */
  readonly dismiss: () => void;
}

// The toast's informational text. It stays 4 s counted from when it can be seen: while an error
// fills the toast its timer waits, and a notice set again, even with the same text, gets a full
// 4 s of its own. Closing an error therefore leaves a notice that waited behind it to be seen.
export function useNotice(actionError: string | null | undefined, dismissError: () => void): NoticeState {
  const errorShowing = Boolean(actionError);
  const [held, setHeld] = useState<HeldNotice>({ text: '', serial: 0 });

  const showNotice = useCallback((text: string) => {
    setHeld((before) => ({ text, serial: before.serial + 1 }));
  }, []);

  const dismiss = useCallback(() => {
    if (errorShowing) dismissError();
    else setHeld((before) => (before.text === '' ? before : { text: '', serial: before.serial + 1 }));
  }, [errorShowing, dismissError]);

  const { text, serial } = held;
  useEffect(() => {
    if (text === '' || errorShowing) return undefined;
    const timer = setTimeout(() => {
      setHeld((now) => (now.serial === serial ? { text: '', serial: now.serial + 1 } : now));
    }, noticeShownMs);
    return () => clearTimeout(timer);
  }, [text, serial, errorShowing]);

  return { notice: text, showNotice, dismiss };
}
