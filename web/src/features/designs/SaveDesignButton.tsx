import '../../styles/designs.css';
import { BookmarkPlus } from 'lucide-react';
import { useState, type FormEvent } from 'react';

export const longestDesignName = 40;

export interface SaveDesignButtonProps {
  defaultName: string;
  disabled?: boolean;
  customized: boolean;
  /** With a label a text button, else an icon button. */
  label?: string;
  /** Resolves true when the design was saved. */
  onSave: (name: string) => Promise<boolean>;
}

// A button that opens an inline name form; the form closes only on Cancel or a save that worked.
export function SaveDesignButton({ defaultName, disabled, customized, label, onSave }: SaveDesignButtonProps) {
  const [name, setName] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  if (name === null) {
    return (
      <button
        type="button"
        className={label ? 'text-button' : 'icon-button'}
        aria-label={label ?? 'Save as Design'}
        disabled={disabled || !customized}
        title={customized ? 'Save this look' : 'Change its colors or layout to save the look'}
        onClick={() => setName(defaultName)}
      >
        {label ? <BookmarkPlus size={13} aria-hidden="true" /> : <BookmarkPlus size={16} />}
        {label}
      </button>
    );
  }

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setSaving(true);
    let saved = false;
    try {
      saved = await onSave(name);
    } catch {
      saved = false;
    }
    if (saved) setName(null);
    setSaving(false);
  };

  return (
    <>
      {/* The icon button's place stays taken, so the buttons after it stay under the pointer. */}
      {!label && <span className="save-design-spacer" aria-hidden="true" />}
      <form className="save-design" onSubmit={submit}>
        <input
          aria-label="Design name"
          maxLength={longestDesignName}
          autoFocus
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <div className="button-pair">
          <button type="button" className="button secondary" onClick={() => setName(null)}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={saving || name.trim() === ''}>
            Save Design
          </button>
        </div>
      </form>
    </>
  );
}
