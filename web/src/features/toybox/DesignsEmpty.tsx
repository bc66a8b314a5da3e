import { Plus } from 'lucide-react';

export function DesignsEmpty({ onBrowse }: { onBrowse: () => void }) {
  return (
    <div className="empty-state">
      <h2>No designs yet.</h2>
      <p>
        Make a toy yours in the library or on your desktop,
        <br />
        then save the look.
      </p>
      <button type="button" className="button primary" onClick={onBrowse}>
        <Plus size={16} />
        Browse the Library
      </button>
    </div>
  );
}
