import { Eye, EyeOff, Trash2, Undo2 } from 'lucide-react';

export interface DeskToolbarProps {
  canUndo: boolean;
  deskCount: number;
  allHidden: boolean;
  ready: boolean;
  onUndo: () => void;
  onToggleHideAll: () => void;
  onClear: () => void;
}

export function DeskToolbar({ canUndo, deskCount, allHidden, ready, onUndo, onToggleHideAll, onClear }: DeskToolbarProps) {
  return (
    <div className="desk-toolbar">
      {canUndo && (
        <button type="button" className="button quiet" disabled={!ready} onClick={onUndo}>
          <Undo2 size={14} />
          Undo
        </button>
      )}
      {deskCount > 0 && (
        <>
          <button type="button" className="button quiet" disabled={!ready} onClick={onToggleHideAll}>
            {allHidden ? <Eye size={14} /> : <EyeOff size={14} />}
            {allHidden ? 'Show All' : 'Hide All'}
          </button>
          <button type="button" className="button quiet" disabled={!ready} onClick={onClear}>
            <Trash2 size={14} />
            Clear Desktop
          </button>
        </>
      )}
    </div>
  );
}
