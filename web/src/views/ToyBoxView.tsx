import { useShellConnection } from '../native/useShellConnection.ts';
import { ConnectionBanner } from './ConnectionBanner.tsx';
import { ConnectionSummary } from './ConnectionSummary.tsx';
import { ErrorToast } from './ErrorToast.tsx';
import { useStartingSlow } from './useStartingSlow.ts';

// The main window. For now it shows the state of its connection to the desktop application.
export function ToyBoxView() {
  const connection = useShellConnection();
  const { status, engineError, actionError, reconnect, dismissError } = connection;
  const startingSlow = useStartingSlow(status);
  return (
    <div className="app-shell" data-view="toy-box">
      <header className="app-header">
        <span className="wordmark">tumblora</span>
      </header>
      <ConnectionBanner
        status={status}
        startingSlow={startingSlow}
        engineError={engineError}
        onRestart={reconnect}
      />
      <main className="workspace solo">
        <section className="collection" aria-label="Toy box">
          <div className="collection-scroll">
            <ConnectionSummary connection={connection} />
          </div>
        </section>
      </main>
      <ErrorToast text={actionError} onDismiss={dismissError} />
    </div>
  );
}
