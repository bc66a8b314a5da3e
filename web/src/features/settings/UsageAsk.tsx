import { startCall } from './settingsCalls.ts';

const answer = (consent: 'granted' | 'denied') => startCall((client) => client.setTelemetry(consent));

/** The bottom-left question whether to share anonymous usage; the answer's publication hides it. */
export function UsageAsk() {
  return (
    <aside className="telemetry-ask" aria-label="Help improve Tumblora">
      <strong>Help make Tumblora better?</strong>
      <p>
        Share anonymous usage: which toys you play with and when something breaks. No personal info, and you can turn
        it off in Settings.
      </p>
      <div className="sheet-actions">
        <button type="button" className="button quiet" onClick={() => answer('denied')}>
          No thanks
        </button>
        <button type="button" className="button primary" onClick={() => answer('granted')}>
          Share
        </button>
      </div>
    </aside>
  );
}
