// Stand-in until the inspector lands: same name and properties, renders nothing.
import type { LibraryDefinition } from '../../../types/library.ts';

export interface VersionPickerProps {
  versions: readonly LibraryDefinition[];
  selectedId: string;
  matchingIds?: readonly string[];
  onSelect: (id: string) => void;
}

export function VersionPicker(_props: VersionPickerProps) {
  return null;
}
