import type { EngineStatus } from '../../types/bridge.ts';

export interface ConnectionBannerProps {
  status: EngineStatus;
  startingSlow: boolean;
  engineError: string | null | undefined;
  onCopyDetails: () => void;
  onOpenLogs: () => void;
  onRestart: () => void;
}

// Says when the toys take long to start, or have stopped, with what can be done about it.
export function ConnectionBanner({ status, startingSlow, engineError, onCopyDetails, onOpenLogs, onRestart }: ConnectionBannerProps) {
  const failed = status === 'error';
  if (!failed && !(status === 'starting' && startingSlow)) return null;
  return (
    <div className={failed ? 'connection-banner error' : 'connection-banner'} role="status">
      <span>{failed ? engineError || 'Your toys stopped unexpectedly.' : 'Getting your toys ready…'}</span>
      {failed && (
        <div className="banner-actions">
          <button type="button" className="text-button" onClick={onCopyDetails}>
            Copy details
          </button>
          <button type="button" className="text-button" onClick={onOpenLogs}>
            Open logs
          </button>
          <button type="button" className="button secondary" onClick={onRestart}>
            Restart toys
          </button>
        </div>
      )}
    </div>
  );
}
