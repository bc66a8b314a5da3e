import { useMemo, useState } from 'react';
import { SaveDesignButton } from '../../src/features/designs/SaveDesignButton.tsx';
import { SavedLooks } from '../../src/features/designs/SavedLooks.tsx';
import { usePreviewSession } from '../../src/features/designs/usePreviewSession.ts';
import { ToyInspector, type ToySettings } from '../../src/features/inspector/ToyInspector.tsx';
import { VersionPicker } from '../../src/features/inspector/VersionPicker.tsx';
import { isLookCustomized } from '../../src/rules/looks/isLookCustomized.ts';
import { lookFromToy } from '../../src/rules/looks/lookFromToy.ts';
import { libraryDefinitions } from '../../src/rules/libraryDefinitions.ts';
import { useShellConnection } from '../../src/native/useShellConnection.ts';
import type { EngineCommand } from '../../src/types/bridge.ts';
import { scenes } from './scenes.ts';

const client = () => window.twirlo!;

/**
 * The inspector in each of its situations, fed by a recorded session through the real client
 * object, page connection and preview session, in the toy box's workspace.
 */
export function InspectorGallery() {
  const shell = useShellConnection();
  const [sceneId, setSceneId] = useState(scenes[0].id);
  const [pending, setPending] = useState<ToySettings>({ scale: 1, volume: 1, sound: true });
  const scene = scenes.find((candidate) => candidate.id === sceneId) ?? scenes[0];
  const definitions = useMemo(() => libraryDefinitions(shell.content.toys), [shell.content.toys]);

  const instance = scene.toyId ? shell.state.toys.find((toy) => toy.id === scene.toyId) : undefined;
  const design = scene.designId ? shell.designs.find((record) => record.id === scene.designId) : undefined;
  const type = instance?.type ?? design?.type ?? scene.type;
  const definition = definitions.find((candidate) => candidate.type === type);
  const view = instance ? 'desktop' : design ? 'designs' : 'library';
  const ready = shell.status === 'ready';

  const session = usePreviewSession({
    ready,
    view,
    definition,
    design,
    enginePreview: shell.state.preview,
    thumbnails: shell.thumbnails,
    scale: pending.scale,
    command: shell.command,
    designAction: shell.designAction,
    onDesignScale: (scale) => setPending((settings) => ({ ...settings, scale })),
  });
  const preview = session.preview;
  const target = instance ?? preview;
  const send = (command: EngineCommand) => void shell.command(command);
  const onTarget = (build: (id: string) => EngineCommand) => {
    if (!target) return;
    session.edit();
    send(build(target.id));
  };
  const saveDesign = async (toyId: string, name: string) =>
    (await shell.designAction(() => client().saveDesign(toyId, name))).ok === true;

  const family = definition ? definitions.filter((candidate) => candidate.familyId === definition.familyId) : [];
  const showLooks = view !== 'desktop' && preview && !design;

  return (
    <div className="inspector-gallery" data-version={shell.version} data-scene={scene.id}>
      <main className="workspace">
        <section className="collection">
          <nav className="gallery-scenes" aria-label="Scenes">
            {scenes.map((candidate) => (
              <button
                key={candidate.id}
                type="button"
                className="button secondary"
                aria-pressed={candidate.id === scene.id}
                onClick={() => setSceneId(candidate.id)}
              >
                {candidate.label}
              </button>
            ))}
          </nav>
          {shell.actionError && (
            <p className="gallery-notice" role="alert">
              {shell.actionError}
            </p>
          )}
        </section>
        {definition && (
          <ToyInspector
            key={`${view}:${instance?.id ?? design?.id ?? definition.familyId}`}
            definition={definition}
            instance={instance}
            preview={preview}
            title={design?.name}
            thumbnail={instance ? shell.thumbnails[instance.id] : session.image}
            settings={instance ?? pending}
            disabled={!ready}
            adding={false}
            allHidden={shell.state.hidden}
            versionPicker={
              view === 'library' ? (
                <VersionPicker versions={family} selectedId={definition.type} onSelect={(id) => setSceneId(sceneOf(id))} />
              ) : undefined
            }
            titleAction={
              showLooks ? (
                <SaveDesignButton
                  key={preview.type}
                  label="Save look"
                  defaultName={`My ${definition.name}`}
                  disabled={!ready}
                  customized={isLookCustomized(lookFromToy(preview))}
                  onSave={(name) => saveDesign(preview.id, name)}
                />
              ) : undefined
            }
            looks={
              showLooks ? (
                <SavedLooks
                  looks={shell.designs.filter((record) => record.type === preview.type)}
                  disabled={!ready}
                  onApply={(record) => send({ kind: 'preview', type: record.type, look: record.look })}
                  onDelete={(record) => void shell.designAction(() => client().deleteDesign(record.id))}
                />
              ) : undefined
            }
            onSettings={(settings) => {
              if (!instance) {
                session.edit();
                setPending(settings);
                return;
              }
              if (settings.scale !== instance.scale) send({ kind: 'size', id: instance.id, scale: settings.scale });
              if (settings.volume !== instance.volume || settings.sound !== instance.sound) {
                send({ kind: 'audio', id: instance.id, volume: settings.volume, sound: settings.sound });
              }
            }}
            onColors={(colors) => onTarget((id) => ({ kind: 'colors', id, colors }))}
            onPreset={(command) => onTarget(() => command)}
            onOption={(optionId, value) => onTarget((id) => ({ kind: 'options', id, options: { [optionId]: value } }))}
            onOrient={(rotation) => instance && send({ kind: 'orient', id: instance.id, rotation })}
            onSaveDesign={(name) => (instance ? saveDesign(instance.id, name) : Promise.resolve(false))}
            onAdd={() => send({ kind: 'add', type: definition.type, ...pending })}
            onUpdate={() => {}}
            onCancelDownload={() => void shell.cancelDownload(definition.id)}
            onDeleteDownload={() => {}}
            onAction={(action) => instance && send({ kind: 'action', id: instance.id, action })}
            onReveal={() => instance && send({ kind: 'reveal', id: instance.id })}
            onDuplicate={() => instance && send({ kind: 'duplicate', id: instance.id })}
            onHide={(hidden) => instance && send({ kind: 'visibility', id: instance.id, hidden })}
            onRemove={() => instance && send({ kind: 'remove', id: instance.id })}
          />
        )}
      </main>
    </div>
  );
}

const sceneOf = (type: string) => scenes.find((scene) => scene.type === type)?.id ?? scenes[0].id;
