// Custom colours go out at most once per interval, and the last colour of a burst always goes
// out: a change inside the interval waits for its turn, replacing any colour already waiting.

export interface ColorThrottle {
  /** Hands a colour over: sent now when the interval has passed since the last send, else queued. */
  push(color: string): void;
  /** Sends the waiting colour now, if there is one. */
  flush(): void;
  /** Drops the waiting colour, if there is one. */
  cancel(): void;
}

export function createColorThrottle(intervalMs: number, send: (color: string) => void): ColorThrottle {
  let lastSend = 0;
  let waiting: { color: string; timer: ReturnType<typeof setTimeout> } | null = null;

  const sendNow = (color: string) => {
    lastSend = Date.now();
    send(color);
  };
  const cancel = () => {
    if (waiting) clearTimeout(waiting.timer);
    waiting = null;
  };

  return {
    push(color) {
      cancel();
      const wait = intervalMs - (Date.now() - lastSend);
      if (wait <= 0) {
        sendNow(color);
        return;
      }
      const timer = setTimeout(() => {
        waiting = null;
        sendNow(color);
      }, wait);
      waiting = { color, timer };
    },
    flush() {
      if (!waiting) return;
      const { color } = waiting;
      cancel();
      sendNow(color);
    },
    cancel,
  };
}
