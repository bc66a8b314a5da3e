// Stand-in until the settings notices land: same name and properties.
import type { UpdateState } from '../../../types/bridge.ts';

export interface UpdateReadyAsideProps {
  update: UpdateState;
  onLater: () => void;
}

export function UpdateReadyAside({ update, onLater }: UpdateReadyAsideProps) {
  return (
    <aside className="telemetry-ask" aria-label="Update ready">
      <strong>Tumblora {update.version} is ready</strong>
      <button type="button" className="button quiet" onClick={onLater}>
        Later
      </button>
    </aside>
  );
}
