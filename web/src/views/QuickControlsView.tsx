import { useShellConnection } from '../native/useShellConnection.ts';
import { ConnectionSummary } from './ConnectionSummary.tsx';

// The quick-controls window. For now it shows the state of its connection to the desktop
// application; the only text of its own is the reason it cannot connect, if any.
export function QuickControlsView() {
  const connection = useShellConnection();
  return (
    <div className="quick-controls" data-view="quick-controls">
      <ConnectionSummary connection={connection} compact />
      {connection.actionError && (
        <p className="hint" role="alert">
          {connection.actionError}
        </p>
      )}
    </div>
  );
}
