import type { EngineStatus } from '../types/bridge.ts';

interface ConnectionBannerProps {
  status: EngineStatus;
  startingSlow: boolean;
  engineError: string | null | undefined;
  onRestart: () => void;
}

export function ConnectionBanner({ status, startingSlow, engineError, onRestart }: ConnectionBannerProps) {
  const failed = status === 'error';
  if (!failed && !(status === 'starting' && startingSlow)) return null;
  return (
    <div className={failed ? 'connection-banner error' : 'connection-banner'} role="status">
      <span>
        {failed ? engineError || 'Your toys stopped unexpectedly.' : 'Getting your toys ready…'}
      </span>
      {failed && (
        <div className="banner-actions">
          <button type="button" className="button secondary" onClick={onRestart}>
            Restart toys
          </button>
        </div>
      )}
    </div>
  );
}
