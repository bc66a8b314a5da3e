// Every shape that crosses between the page and the native side: the application snapshot and its
// parts, the engine's objects, engine commands and replies, library records, event payloads and
// the client object that carries them.
//
// The engine and the content server fill much of this; a field they may leave out or send in
// another shape is optional here, so that a reader has to handle its absence. The page's rules
// guard every such field again at run time.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };

// ---------------------------------------------------------------------------------------------
// The engine's objects

/** A unit quaternion [x, y, z, w]. */
export type Rotation = readonly [number, number, number, number];

/** An option's value: a number or a choice id. */
export type OptionValue = number | string;

/** A colour text: "#" and six hexadecimal digits in either case. */
export type ColorText = string;

export interface ColorSlot {
  readonly id: string;
  readonly label: string;
  readonly value: ColorText;
  readonly default: ColorText;
}

export interface OptionChoice {
  readonly id: string;
  readonly label: string;
}

export type OptionGroup = 'layout' | 'feel';

/**
 * One option of a toy. Kind "range" carries "min", "max", "step" and maybe "unit"; kind "int"
 * carries "min" and "max"; any other kind is a choice with "choices".
 */
export interface ToyOption {
  readonly id: string;
  readonly label: string;
  readonly kind: string;
  readonly value: OptionValue;
  readonly default: OptionValue;
  readonly group?: OptionGroup;
  readonly min?: number;
  readonly max?: number;
  readonly step?: number;
  readonly unit?: string;
  readonly choices?: readonly OptionChoice[];
}

/** A preset: maps of option values and slot colours, either may be empty. */
export interface ToyPreset {
  readonly id: string;
  readonly label: string;
  readonly options?: Readonly<Record<string, OptionValue>>;
  readonly colors?: Readonly<Record<string, ColorText>>;
}

/** With a boolean "checked" a switch, without it a one-shot command. */
export interface ToyAction {
  readonly id: string;
  readonly label: string;
  readonly checked?: boolean;
}

/** One toy on the desk, or the engine's preview toy. */
export interface ToyInstance {
  readonly id: string;
  readonly type: string;
  readonly scale: number;
  readonly volume: number;
  readonly sound: boolean;
  readonly hidden: boolean;
  /** null for a toy without orientation control. */
  readonly rotation?: Rotation | null;
  readonly colors?: readonly ColorSlot[];
  readonly options?: readonly ToyOption[];
  readonly presets?: readonly ToyPreset[];
  readonly actions?: readonly ToyAction[];
}

export interface MasterSound {
  readonly enabled: boolean;
  readonly volume: number;
}

/** The engine's own state object, under the snapshot key "state". */
export interface DesktopState {
  readonly toys: readonly ToyInstance[];
  readonly master: MasterSound;
  readonly hidden: boolean;
  readonly canUndo: boolean;
  /** A missing key counts as true. */
  readonly bump?: boolean;
  /** A missing key counts as true. */
  readonly gravity?: boolean;
  readonly preview?: ToyInstance | null;
}

/** A toy's customisation, as sent to the engine, stored in designs and kept by the page. */
export interface Look {
  readonly options: Readonly<Record<string, OptionValue>>;
  readonly colors: Readonly<Record<string, ColorText>>;
  readonly rotation: Rotation;
}

// ---------------------------------------------------------------------------------------------
// Engine commands and replies

/** Option values of a command; null means back to the default. */
export type OptionChanges = Readonly<Record<string, OptionValue | null>>;
/** Slot colours of a command; null means back to the default. */
export type ColorChanges = Readonly<Record<string, ColorText | null>>;

export type EngineCommand =
  | { readonly kind: 'add'; readonly type: string; readonly scale: number; readonly volume: number; readonly sound: boolean; readonly look?: Look }
  | { readonly kind: 'size'; readonly id: string; readonly scale: number }
  | { readonly kind: 'audio'; readonly id: string; readonly volume: number; readonly sound: boolean }
  | { readonly kind: 'master'; readonly enabled: boolean; readonly volume: number }
  | { readonly kind: 'hide_all'; readonly hidden: boolean }
  | { readonly kind: 'bump'; readonly enabled: boolean }
  | { readonly kind: 'gravity'; readonly enabled: boolean }
  | { readonly kind: 'undo' | 'clear' | 'quit' }
  | { readonly kind: 'reveal' | 'remove' | 'duplicate'; readonly id: string }
  | { readonly kind: 'visibility'; readonly id: string; readonly hidden: boolean }
  | { readonly kind: 'action'; readonly id: string; readonly action: string }
  | { readonly kind: 'colors'; readonly id: string; readonly colors: ColorChanges }
  | { readonly kind: 'options'; readonly id: string; readonly options: OptionChanges }
  | { readonly kind: 'preset'; readonly id: string; readonly options: OptionChanges; readonly colors: ColorChanges }
  | { readonly kind: 'orient'; readonly id: string; readonly rotation: Rotation }
  | { readonly kind: 'preview'; readonly type: string | null; readonly look?: Look };

export type EngineCommandKind = EngineCommand['kind'];

/**
 * What every engine request resolves to. The native side always sends all three keys; replies the
 * page makes up itself (a failed call) carry only "ok" and "error".
 */
export interface EngineReply {
  readonly ok: boolean;
  readonly error?: string | null;
  readonly toyId?: string | null;
}

/** The answer of the library and design commands: {"ok"} or {"ok": false, "error"}. */
export interface ActionReply {
  readonly ok: boolean;
  readonly error?: string | null;
}

// ---------------------------------------------------------------------------------------------
// The toy library

/** One file of a downloadable toy: "files/{sha256}.{ext}". */
export interface ContentFile {
  readonly path: string;
  readonly sha256: string;
  readonly bytes: number;
}

export interface ContentFiles {
  readonly model: ContentFile;
  readonly preview: ContentFile;
  readonly presets: Readonly<Record<string, ContentFile>>;
}

/** What the catalogue tells the toy search about a toy. */
export interface ContentDiscovery {
  readonly aliases?: readonly string[];
  readonly intentIds?: readonly string[];
  readonly descriptorIds?: readonly string[];
}

export type DownloadPhase = 'downloading' | 'verifying' | 'error' | 'installed' | 'available' | 'update';

/** One downloadable toy: its catalogue record plus the library's own keys. */
export interface ContentListEntry {
  readonly id: string;
  readonly behavior: string;
  readonly family: string;
  readonly name: string;
  readonly subtitle: string;
  readonly description: string;
  readonly version: number;
  readonly minApp?: string;
  readonly settings?: JsonObject;
  readonly appearance?: JsonObject;
  readonly defaults?: JsonObject;
  readonly files: ContentFiles;
  readonly discovery?: ContentDiscovery;
  /** "pack:" and the preview's file name once verified, else empty. */
  readonly image: string;
  /** Preset id to "pack:" and file name, verified images only. */
  readonly presetImages: Readonly<Record<string, string>>;
  readonly bytes: number;
  readonly installed: boolean;
  readonly supported: boolean;
  /** Downloaded fraction 0 to 1 while a download runs, else 0. */
  readonly progress: number;
  readonly phase: DownloadPhase;
  /** The message of the last failed download. */
  readonly error?: string;
}

export type ContentStatus = 'unconfigured' | 'loading' | 'ready' | 'offline' | 'error';

/** Under the snapshot key "content". */
export interface ContentSnapshot {
  readonly status: ContentStatus;
  readonly error?: string | null;
  readonly toys: readonly ContentListEntry[];
}

/** One saved design. */
export interface DesignRecord {
  readonly id: string;
  readonly name: string;
  readonly type: string;
  readonly scale: number;
  readonly look: Look;
  readonly summary: readonly string[];
  /** Milliseconds since the epoch; the page does not read it. */
  readonly created?: number;
  /** A PNG or WebP data URL. */
  readonly image?: string;
}

// ---------------------------------------------------------------------------------------------
// The snapshot

/** Desk toy id to "data:image/png;base64," text. */
export type ThumbnailMap = Readonly<Record<string, string>>;

export type TelemetryConsent = 'unasked' | 'granted' | 'denied';

export interface TelemetryStatus {
  readonly consent: TelemetryConsent;
  readonly ask: boolean;
}

export type UpdatePhase = 'idle' | 'checking' | 'current' | 'available' | 'downloading' | 'error';

export interface UpdateState {
  readonly phase: UpdatePhase;
  readonly supported: boolean;
  readonly version?: string;
  /** The downloaded fraction 0 to 1, while downloading. */
  readonly progress?: number;
  readonly error?: string;
}

/** Written when the quick controls ask the toy box to open a toy's inspector. */
export interface InspectorRequest {
  readonly toyId: string;
  readonly serial: number;
}

export type EngineStatus = 'starting' | 'ready' | 'error';

/** The application's whole published state. */
export interface EngineSnapshot {
  readonly version: number;
  readonly status: EngineStatus;
  readonly error?: string | null;
  readonly errorDetail?: string | null;
  readonly state: DesktopState;
  readonly content: ContentSnapshot;
  readonly telemetry?: TelemetryStatus;
  readonly appVersion?: string;
  readonly launchAtLogin?: boolean;
  readonly update?: UpdateState;
  readonly welcome?: boolean;
  readonly inspectorRequest?: InspectorRequest;
}

// ---------------------------------------------------------------------------------------------
// Event payloads

/** "engine:snapshot" */
export type SnapshotEvent = EngineSnapshot;

/** "engine:thumbnail": a null image removes the toy's thumbnail. */
export interface ThumbnailEvent {
  readonly toyId: string;
  readonly image: string | null;
}

/** "designs:changed": the whole list, newest first. */
export type DesignsChangedEvent = readonly DesignRecord[];

/** "menu:open" */
export interface MenuOpenEvent {
  readonly toyId: string;
}

/** "menu:closed" */
export type MenuClosedEvent = null;

export interface PageEvents {
  'engine:snapshot': SnapshotEvent;
  'engine:thumbnail': ThumbnailEvent;
  'designs:changed': DesignsChangedEvent;
  'menu:open': MenuOpenEvent;
  'menu:closed': MenuClosedEvent;
}

export type PageEventName = keyof PageEvents;

// ---------------------------------------------------------------------------------------------
// The bridge the desktop application injects, and the client object built on it

export type Unsubscribe = () => void;

export interface NativeBridge {
  invoke(command: string, args: Readonly<Record<string, unknown>>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<unknown>;
  unlisten(event: string, id: unknown): Promise<unknown>;
}

/** `window.twirlo`: one method per application command or event subscription. */
export interface TwirloClient {
  snapshot(): Promise<EngineSnapshot>;
  subscribe(handler: (snapshot: EngineSnapshot) => void): Unsubscribe;
  command(command: EngineCommand): Promise<EngineReply>;
  restart(): Promise<null>;
  thumbnails(): Promise<ThumbnailMap>;
  subscribeThumbnails(handler: (event: ThumbnailEvent) => void): Unsubscribe;
  downloadToy(id: string): Promise<ActionReply>;
  cancelDownload(id: string): Promise<null>;
  deleteDownload(id: string): Promise<ActionReply>;
  /** A "pack:" reference without its prefix; answers a PNG data URL or null. */
  packImage(name: string): Promise<string | null>;
  refreshCatalog(): Promise<null>;
  designs(): Promise<DesignRecord[]>;
  subscribeDesigns(handler: (designs: DesignsChangedEvent) => void): Unsubscribe;
  saveDesign(toyId: string, name: string): Promise<ActionReply>;
  updateDesign(id: string, toyId: string, scale: number): Promise<ActionReply>;
  deleteDesign(id: string): Promise<ActionReply>;
  setTelemetry(consent: 'granted' | 'denied'): Promise<null>;
  copyDiagnostics(): Promise<null>;
  openLogs(): Promise<null>;
  sendSupport(email: string, message: string): Promise<null>;
  welcomed(): void;
  setLaunchAtLogin(enabled: boolean): Promise<null>;
  checkForUpdates(): Promise<null>;
  installUpdate(): Promise<null>;
  /** The handler gets the open toy's id, or nothing when the quick controls close. */
  subscribeMenu(handler: (toyId?: string) => void): Unsubscribe;
  menuResize(width: number, height: number): void;
  menuClose(): void;
  menuCustomize(toyId: string): void;
}
