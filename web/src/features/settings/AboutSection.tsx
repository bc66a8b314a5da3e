import type { UpdateState } from '../../types/bridge.ts';
import { UpdateStatus } from './UpdateStatus.tsx';

export interface AboutSectionProps {
  update?: UpdateState;
  version?: string;
}

export function AboutSection({ update, version }: AboutSectionProps) {
  if (update?.supported === true) return <UpdateStatus update={update} version={version} />;
  return (
    <div className="settings-group">
      <p className="sheet-note">Tumblora {version ?? ''}</p>
    </div>
  );
}
