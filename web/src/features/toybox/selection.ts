import type { DesignRecord, DesktopState, ToyInstance } from '../../types/bridge.ts';
import type { LibraryDefinition } from '../../types/library.ts';

export type ToyBoxViewName = 'library' | 'designs' | 'desktop';

export interface SelectionInput {
  readonly view: ToyBoxViewName;
  readonly toys: DesktopState['toys'] | undefined;
  readonly designs: readonly DesignRecord[];
  readonly selectedToyId: string | undefined;
  readonly selectedDesignId: string | undefined;
  readonly selectedType: string;
  readonly definitionsByType: ReadonlyMap<string, LibraryDefinition>;
}

export interface Selection {
  /** The picked desk toy, else the first one. */
  readonly deskToy: ToyInstance | undefined;
  /** The desk toy while On Your Desktop is open. */
  readonly instance: ToyInstance | undefined;
  /** The picked design, else the first one, while Your Designs is open. */
  readonly design: DesignRecord | undefined;
  /** The definition the inspector shows; missing for a type that left the catalogue. */
  readonly definition: LibraryDefinition | undefined;
  /** The type the shown definition should have. */
  readonly shownType: string | undefined;
}

// What the inspector shows, worked out on every render; a selection that has gone falls back to
// the first desk toy or design.
export function selectionOf(input: SelectionInput): Selection {
  const toys = Array.isArray(input.toys) ? input.toys : [];
  const deskToy = toys.find((toy) => toy.id === input.selectedToyId) ?? toys[0];
  const instance = input.view === 'desktop' ? deskToy : undefined;
  const design =
    input.view === 'designs'
      ? (input.designs.find((entry) => entry.id === input.selectedDesignId) ?? input.designs[0])
      : undefined;
  const shownType =
    input.view === 'desktop' ? instance?.type : input.view === 'designs' ? design?.type : input.selectedType;
  const definition = shownType === undefined ? undefined : input.definitionsByType.get(shownType);
  return { deskToy, instance, design, definition, shownType };
}
