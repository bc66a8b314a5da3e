import { Download, Plus } from 'lucide-react';
import { DeleteDownloadButton } from './DeleteDownloadButton.tsx';
import { DownloadFeedback } from './DownloadFeedback.tsx';
import type { DownloadState } from './downloadState.ts';
import { mainButton } from './mainButton.ts';

export interface InspectorBottomProps {
  download: DownloadState;
  disabled: boolean;
  adding: boolean;
  onAdd: () => void;
  onUpdate: () => void;
  onCancelDownload: () => void;
  onDeleteDownload: () => void;
}

/** Under the scrolling area of a toy that is not placed: download feedback, the main button, delete download. */
export function InspectorBottom({
  download,
  disabled,
  adding,
  onAdd,
  onUpdate,
  onCancelDownload,
  onDeleteDownload,
}: InspectorBottomProps) {
  const main = mainButton({ download, disabled, adding });
  return (
    <div className="inspector-bottom">
      <DownloadFeedback download={download} onCancelDownload={onCancelDownload} />
      <button
        type="button"
        className="button primary full-width"
        disabled={main.disabled}
        onClick={() => (main.action === 'update' ? onUpdate() : onAdd())}
      >
        {main.icon === 'download' ? <Download size={18} /> : <Plus size={18} />}
        {main.text}
      </button>
      {download.installed && <DeleteDownloadButton disabled={disabled} onDeleteDownload={onDeleteDownload} />}
    </div>
  );
}
