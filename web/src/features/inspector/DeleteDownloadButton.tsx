import { Trash2 } from 'lucide-react';
import { useState } from 'react';

export interface DeleteDownloadButtonProps {
  disabled: boolean;
  onDeleteDownload: () => void;
}

/** Deletes a downloaded toy on the second of two clicks in a row; losing focus disarms it. */
export function DeleteDownloadButton({ disabled, onDeleteDownload }: DeleteDownloadButtonProps) {
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  return (
    <button
      type="button"
      className="text-button delete-download"
      disabled={disabled}
      onBlur={() => setConfirmingDelete(false)}
      onClick={() => {
        if (!confirmingDelete) {
          setConfirmingDelete(true);
          return;
        }
        setConfirmingDelete(false);
        onDeleteDownload();
      }}
    >
      <Trash2 size={12} aria-hidden="true" />
      {confirmingDelete ? 'Delete download and its toys on the desktop' : 'Delete download'}
    </button>
  );
}
