import { useMemo, useState } from 'react';
import { DesignGrid } from '../../src/features/collection/DesignGrid.tsx';
import { DesktopList } from '../../src/features/collection/DesktopList.tsx';
import { ToyCard } from '../../src/features/collection/ToyCard.tsx';
import { DownloadActivity } from '../../src/features/downloads/DownloadActivity.tsx';
import { LibraryToolbar } from '../../src/features/library/LibraryToolbar.tsx';
import { DesignsEmpty } from '../../src/features/toybox/DesignsEmpty.tsx';
import { DeskToolbar } from '../../src/features/toybox/DeskToolbar.tsx';
import { useShellConnection } from '../../src/native/useShellConnection.ts';
import { libraryDefinitions } from '../../src/rules/libraryDefinitions.ts';
import { allFamilyResults } from './familyResults.ts';

export type GalleryView = 'library' | 'designs' | 'desktop';

const collectionLabels = { library: 'Toy library', designs: 'Your designs', desktop: 'Active toys' } as const;

/**
 * The toy box's collection side alone, in the toy box's frame, fed by the recorded session through
 * the real connection: the library's cards, the designs and the desk list. The inspector column is
 * an empty panel of its width.
 */
export function CollectionGallery({ view }: { view: GalleryView }) {
  const shell = useShellConnection();
  const [selectedFamily, setSelectedFamily] = useState('spinners');
  const [selectedDesign, setSelectedDesign] = useState<string>();
  const [selectedToy, setSelectedToy] = useState<string>();
  const toys = shell.state.toys;
  const definitions = useMemo(() => libraryDefinitions(shell.content?.toys), [shell.content?.toys]);
  const byType = useMemo(() => new Map(definitions.map((definition) => [definition.type, definition])), [definitions]);
  const families = useMemo(() => allFamilyResults(definitions), [definitions]);

  const solo = (view === 'designs' && shell.designs.length === 0) || (view === 'desktop' && toys.length === 0);
  return (
    <div className="app-shell collection-gallery" data-version={shell.version} data-view={view}>
      <header className="app-header">
        <span className="wordmark">tumblora</span>
      </header>
      <main className={solo ? 'workspace solo' : 'workspace'}>
        <section className="collection" aria-label={collectionLabels[view]}>
          {view === 'library' && (
            <>
              <LibraryToolbar query="" onQuery={() => {}} everyModel={false} onEveryModel={() => {}} />
              <DownloadActivity definitions={definitions} onSelect={() => {}} onCancel={() => {}} />
            </>
          )}
          {view === 'desktop' && (
            <DeskToolbar
              canUndo={shell.state.canUndo}
              deskCount={toys.length}
              allHidden={shell.state.hidden}
              ready={shell.status === 'ready'}
              onUndo={() => {}}
              onToggleHideAll={() => {}}
              onClear={() => {}}
            />
          )}
          <div className="collection-scroll">
            {view === 'library' && (
              <div className="toy-grid">
                {families.map((result) => (
                  <ToyCard
                    key={result.family.id}
                    toy={result.versions[0]}
                    result={result}
                    selected={result.family.id === selectedFamily}
                    onSelect={() => setSelectedFamily(result.family.id)}
                  />
                ))}
              </div>
            )}
            {view === 'designs' &&
              (shell.designs.length > 0 ? (
                <DesignGrid
                  designs={shell.designs}
                  definitions={byType}
                  selectedId={selectedDesign ?? shell.designs[0].id}
                  onSelect={setSelectedDesign}
                />
              ) : (
                <DesignsEmpty onBrowse={() => {}} />
              ))}
            {view === 'desktop' && (
              <DesktopList
                toys={toys}
                definitions={byType}
                thumbnails={shell.thumbnails}
                selectedId={selectedToy ?? toys[0]?.id}
                allHidden={shell.state.hidden}
                onSelect={setSelectedToy}
                onBrowse={() => {}}
              />
            )}
          </div>
        </section>
        {!solo && <aside className="gallery-inspector" aria-label="Inspector column" />}
      </main>
    </div>
  );
}
