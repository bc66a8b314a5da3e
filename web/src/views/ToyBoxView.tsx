import '../styles/toybox.css';
import { SaveDesignButton } from '../features/designs/SaveDesignButton.tsx';
import { SavedLooks } from '../features/designs/SavedLooks.tsx';
import { usePreviewSession } from '../features/designs/usePreviewSession.ts';
import { DownloadActivity } from '../features/downloads/DownloadActivity.tsx';
import { LibraryToolbar } from '../features/library/LibraryToolbar.tsx';
import { useToySearch } from '../features/library/useToySearch.ts';
import { Toast } from '../features/notices/Toast.tsx';
import { useNotice } from '../features/notices/useNotice.ts';
import { catalogStatusLine } from '../features/toybox/catalogStatus.ts';
import { CatalogStatus } from '../features/toybox/CatalogStatus.tsx';
import { ConnectionBanner } from '../features/toybox/ConnectionBanner.tsx';
import { DeskToolbar } from '../features/toybox/DeskToolbar.tsx';
import { DesignSection } from '../features/toybox/DesignSection.tsx';
import { DesignsEmpty } from '../features/toybox/DesignsEmpty.tsx';
import { HelpPanel } from '../features/toybox/HelpPanel.tsx';
import { libraryCards } from '../features/toybox/libraryCards.ts';
import { LibraryEmpty } from '../features/toybox/LibraryEmpty.tsx';
import { selectionOf } from '../features/toybox/selection.ts';
import { DesignGrid } from '../features/collection/DesignGrid.tsx';
import { DesktopList } from '../features/collection/DesktopList.tsx';
import { platformModifierKey, supportEmailAddress } from '../features/settings/pageConstants.ts';
import { SettingsSheet } from '../features/settings/SettingsSheet.tsx';
import { ToyCard } from '../features/collection/ToyCard.tsx';
import { ToyInspector } from '../features/inspector/ToyInspector.tsx';
import { UpdateReadyAside } from '../features/settings/UpdateReadyAside.tsx';
import { UsageAsk } from '../features/settings/UsageAsk.tsx';
import { VersionPicker } from '../features/inspector/VersionPicker.tsx';
import { ToyBoxHeader } from '../features/toybox/ToyBoxHeader.tsx';
import { ToyUnavailable } from '../features/toybox/ToyUnavailable.tsx';
import { useInspectorRequest } from '../features/toybox/useInspectorRequest.ts';
import { useLibraryDefinitions, useLibraryResults } from '../features/toybox/useLibraryData.ts';
import { useStartingSlow } from '../features/toybox/useStartingSlow.ts';
import { useToyBoxActions } from '../features/toybox/useToyBoxActions.ts';
import { useToyBoxWindow } from '../features/toybox/useToyBoxWindow.ts';
import { WelcomePanel } from '../features/toybox/WelcomePanel.tsx';
import { useShellConnection } from '../native/useShellConnection.ts';
import { useFocusSource } from '../components/useFocusSource.ts';
import { isLookCustomized } from '../rules/looks/isLookCustomized.ts';
import { lookFromToy } from '../rules/looks/lookFromToy.ts';
import { pageTaxonomy } from '../rules/taxonomy/pageTaxonomy.ts';

const collectionLabels = { library: 'Toy library', designs: 'Your designs', desktop: 'Active toys' } as const;

// The main window: header, help, welcome and banner, the open view's collection beside the
// inspector, the settings sheet, the bottom-left notice and the toast.
export function ToyBoxView() {
  const connection = useShellConnection();
  const { state, status, content, designs, thumbnails, update, telemetry } = connection;
  const win = useToyBoxWindow();
  useFocusSource();
  const { view, query, everyModel, pendingSettings, settingsTab } = win;
  const ready = status === 'ready';
  const toys = state.toys;

  const startingSlow = useStartingSlow(status);
  useInspectorRequest(connection.inspectorRequest, win.openDeskToy);

  const { libraryDefinitions, definitionsByType } = useLibraryDefinitions(content?.toys);
  const searchIndex = useToySearch(libraryDefinitions, pageTaxonomy);
  const { searchResult, familyResults } = useLibraryResults(libraryDefinitions, pageTaxonomy, searchIndex, query);
  const searching = query.trim() !== '';

  const selection = selectionOf({ ...win, toys, designs, definitionsByType });
  const { deskToy, instance, design, definition } = selection;
  const session = usePreviewSession({
    ready,
    view,
    definition,
    design,
    enginePreview: state.preview,
    thumbnails,
    scale: pendingSettings.scale,
    command: connection.command,
    designAction: connection.designAction,
    onDesignScale: win.setPendingScale,
  });
  const { preview } = session;
  const { notice, showNotice, dismiss } = useNotice(connection.actionError, connection.dismissError);
  const act = useToyBoxActions({
    connection,
    window: win,
    selection,
    definitionsByType,
    preview,
    looks: session.looks,
    edit: session.edit,
    supportEmail: supportEmailAddress,
    showNotice,
  });

  const solo = (view === 'desktop' && !deskToy) || (view === 'designs' && designs.length === 0);
  const familyVersions = definition
    ? libraryDefinitions.filter((entry) => entry.familyId === definition.familyId)
    : [];
  const matchingIds =
    familyResults
      .find((result) => result.family.id === definition?.familyId)
      ?.matchingVersions.map((entry) => entry.id) ?? [];
  const cards = libraryCards({ ...win, familyResults, searching, shown: definition, definitionsByType });
  const catalogLine = view === 'library' ? catalogStatusLine(definition, content?.status) : null;
  const updateNoticeDue =
    (update?.phase === 'available' || update?.phase === 'downloading') && update.version !== win.laterVersion;
  const hideInspector = (view === 'desktop' && !deskToy) || (view === 'designs' && !design);
  const unavailableSubject =
    view === 'desktop' ? (instance?.type ?? '') : view === 'designs' ? (design?.type ?? '') : win.selectedTypeName;

  const looks = !preview ? undefined : design ? (
    <DesignSection
      ready={ready}
      confirming={win.confirmingDesignDelete}
      onConfirming={win.setConfirmingDesignDelete}
      onDelete={() => void act.deleteShownDesign()}
    />
  ) : (
    <SavedLooks
      looks={designs.filter((entry) => entry.type === preview.type)}
      disabled={!ready}
      onApply={act.applySavedLook}
      onDelete={act.deleteSavedLook}
    />
  );
  const titleAction =
    preview && !design && definition ? (
      <SaveDesignButton
        key={preview.type}
        defaultName={`My ${definition.name}`}
        disabled={!ready}
        customized={isLookCustomized(lookFromToy(preview))}
        label="Save look"
        onSave={(name) => act.saveToyAsDesign(preview.id, name)}
      />
    ) : undefined;

  return (
    <div className="app-shell" data-view="toy-box">
      <ToyBoxHeader
        view={view}
        designCount={designs.length}
        deskCount={toys.length}
        master={state.master}
        ready={ready}
        helpOpen={win.helpOpen}
        confirmingQuit={win.confirmingQuit}
        onView={win.setView}
        onToggleMute={act.toggleMute}
        onVolume={act.setMasterVolume}
        onSettings={() => win.setSettingsTab('general')}
        onToggleHelp={win.toggleHelp}
        onConfirmingQuit={win.setConfirmingQuit}
        onQuit={act.quitAll}
      />
      {win.helpOpen && <HelpPanel modifierKey={platformModifierKey} onClose={() => win.setHelpOpen(false)} />}
      {connection.welcome === true && (
        <WelcomePanel modifierKey={platformModifierKey} onAcknowledge={act.acknowledgeWelcome} />
      )}
      <ConnectionBanner
        status={status}
        startingSlow={startingSlow}
        engineError={connection.engineError}
        onCopyDetails={act.copyDetails}
        onOpenLogs={act.openLogs}
        onRestart={act.restartToys}
      />
      <main className={solo ? 'workspace solo' : 'workspace'}>
        <section className="collection" aria-label={collectionLabels[view]}>
          {view === 'library' && (
            <>
              <LibraryToolbar query={query} onQuery={win.setQuery} everyModel={everyModel} onEveryModel={win.setEveryModel} />
              {searchResult.note && (
                <div className="library-results" role="status" aria-live="polite">
                  {searchResult.note}
                </div>
              )}
              <DownloadActivity
                definitions={libraryDefinitions}
                onSelect={act.selectType}
                onCancel={act.cancelListedDownload}
              />
            </>
          )}
          {view === 'desktop' && (
            <DeskToolbar
              canUndo={state.canUndo}
              deskCount={toys.length}
              allHidden={state.hidden}
              ready={ready}
              onUndo={act.undoDesk}
              onToggleHideAll={act.toggleHideAll}
              onClear={act.clearDesk}
            />
          )}
          <div className="collection-scroll">
            {view === 'library' &&
              (cards.length > 0 ? (
                <div className="toy-grid">
                  {cards.map((card) => (
                    <ToyCard
                      key={card.key}
                      toy={session.withLook(card.toy)}
                      result={card.result}
                      selected={card.selected}
                      onSelect={() => act.selectType(card.type)}
                    />
                  ))}
                </div>
              ) : (
                <LibraryEmpty onShowAll={() => win.setQuery('')} />
              ))}
            {view === 'designs' &&
              (designs.length > 0 ? (
                <DesignGrid
                  designs={designs}
                  definitions={definitionsByType}
                  selectedId={design?.id}
                  onSelect={act.selectDesign}
                />
              ) : (
                <DesignsEmpty onBrowse={() => win.setView('library')} />
              ))}
            {view === 'desktop' && (
              <DesktopList
                toys={toys}
                definitions={definitionsByType}
                thumbnails={thumbnails}
                selectedId={deskToy?.id}
                allHidden={state.hidden}
                onSelect={win.setSelectedToyId}
                onBrowse={() => win.setView('library')}
              />
            )}
            {catalogLine && <CatalogStatus line={catalogLine} onRetry={act.refreshCatalog} />}
          </div>
        </section>
        {!hideInspector &&
          (definition ? (
            <ToyInspector
              key={`${view}:${instance?.id ?? design?.id ?? definition.familyId}`}
              definition={definition}
              instance={instance}
              preview={preview}
              title={design?.name}
              thumbnail={instance ? thumbnails[instance.id] : session.image}
              settings={instance ?? pendingSettings}
              disabled={!ready}
              adding={act.addingIds.includes(definition.id)}
              allHidden={state.hidden}
              versionPicker={
                view === 'library' && !everyModel ? (
                  <VersionPicker
                    versions={familyVersions}
                    selectedId={win.selectedType}
                    matchingIds={searching ? matchingIds : undefined}
                    onSelect={act.selectType}
                  />
                ) : undefined
              }
              looks={looks}
              titleAction={titleAction}
              onSettings={act.changeSettings}
              onColors={act.changeColors}
              onPreset={act.applyPreset}
              onOrient={act.orient}
              onOption={act.changeOption}
              onSaveDesign={act.saveInstanceAsDesign}
              onAdd={() => void act.addToy()}
              onUpdate={act.checkForUpdate}
              onCancelDownload={act.cancelShownDownload}
              onDeleteDownload={() => void act.deleteShownDownload()}
              onAction={act.runAction}
              onReveal={act.reveal}
              onDuplicate={act.duplicate}
              onHide={act.setHidden}
              onRemove={act.remove}
            />
          ) : (
            <ToyUnavailable subject={unavailableSubject} onRefresh={act.refreshCatalog} />
          ))}
      </main>
      {settingsTab && (
        <SettingsSheet
          tab={settingsTab}
          telemetry={telemetry}
          launchAtLogin={connection.launchAtLogin}
          update={update}
          version={connection.appVersion}
          supportEmail={supportEmailAddress}
          onCopyDetails={act.copyDetails}
          bump={state.bump ?? true}
          onBump={act.setBump}
          gravity={state.gravity ?? true}
          onGravity={act.setGravity}
          onClose={() => win.setSettingsTab(undefined)}
        />
      )}
      {updateNoticeDue && update && !settingsTab && (
        <UpdateReadyAside update={update} onLater={() => win.setLaterVersion(update.version)} />
      )}
      {!updateNoticeDue && telemetry?.ask === true && ready && !settingsTab && <UsageAsk />}
      <Toast error={connection.actionError} notice={notice} onDismiss={dismiss} />
    </div>
  );
}
