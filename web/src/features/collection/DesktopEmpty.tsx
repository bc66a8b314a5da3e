import { Plus } from 'lucide-react';
import { PackImage } from '../../components/PackImage.tsx';
import { builtinByType } from '../../rules/builtinCatalog.ts';

export interface DesktopEmptyProps {
  onBrowse: () => void;
}

/** What On Your Desktop shows while no toy is on the desk. */
export function DesktopEmpty({ onBrowse }: DesktopEmptyProps) {
  return (
    <div className="empty-state">
      <PackImage src={builtinByType.get('spinner')?.image} alt="" width={180} height={180} />
      <h2>A little quiet here.</h2>
      <p>
        Pick something to spin, click, or pop.
        <br />
        Your desktop has room for a little play.
      </p>
      <button type="button" className="button primary" onClick={onBrowse}>
        <Plus size={16} />
        Browse the Library
      </button>
    </div>
  );
}
