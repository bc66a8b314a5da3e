// The page's one connection to the native side in a window: the held snapshot, the thumbnails, the
// designs, engine commands applied locally before they are sent, and the one error text.
import type {
  ActionReply,
  DesignRecord,
  EngineCommand,
  EngineReply,
  EngineSnapshot,
  ThumbnailMap,
  TwirloClient,
  Unsubscribe,
} from '../types/bridge.ts';
import {
  acceptSnapshot,
  applyLocally,
  applyThumbnailEvent,
  mergeFetchedThumbnails,
  placeholderSnapshot,
} from './localState.ts';

export const errorTexts = Object.freeze({
  notInApp: 'Open this UI through the Tumblora desktop app, not a browser.',
  cannotConnect: 'Could not connect to the desktop shell.',
  commandFailed: 'That action could not be completed.',
  connectionLost: 'The control panel lost its connection. Reopen Tumblora to try again.',
  restartFailed: 'Could not restart the engine.',
  downloadRefused: 'Could not download this toy. Try again.',
  downloadFailed: 'Download failed. Check your connection and try again.',
  refreshFailed: 'Could not refresh the catalog.',
  cancelFailed: 'Could not cancel the download.',
  designFailed: 'That design action could not be completed.',
});

const textOr = (value: unknown, fallback: string): string =>
  typeof value === 'string' && value !== '' ? value : fallback;

const isOk = (reply: unknown): boolean =>
  reply !== null && typeof reply === 'object' && (reply as { ok?: unknown }).ok === true;

const errorOf = (reply: unknown): unknown =>
  reply !== null && typeof reply === 'object' ? (reply as { error?: unknown }).error : undefined;

/** What a root view gets from its connection on every render. */
export type ShellView = EngineSnapshot & {
  readonly thumbnails: ThumbnailMap;
  readonly designs: readonly DesignRecord[];
  readonly engineError: string | null | undefined;
  readonly actionError: string | null;
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  readonly reconnect: () => Promise<void>;
  readonly downloadToy: (id: string) => Promise<ActionReply>;
  readonly refreshCatalog: () => Promise<void>;
  readonly cancelDownload: (id: string) => Promise<void>;
  readonly designAction: (action: () => Promise<ActionReply>) => Promise<ActionReply>;
  readonly dismissError: () => void;
};

export class ShellConnection {
  #client: TwirloClient | undefined;
  #snapshot: EngineSnapshot = placeholderSnapshot;
  #thumbnails: ThumbnailMap = {};
  #designs: readonly DesignRecord[] = [];
  #actionError: string | null = null;
  #listeners = new Set<() => void>();
  #view: ShellView | null = null;

  constructor(client: TwirloClient | undefined) {
    this.#client = client;
  }

  get snapshot() {
    return this.#snapshot;
  }
  get thumbnails() {
    return this.#thumbnails;
  }
  get designs() {
    return this.#designs;
  }
  get actionError() {
    return this.#actionError;
  }

  // Subscribes first and fetches after, so that nothing published in between is lost; the version
  // rule sorts out which of the two arrives last. Answers the function that ends the subscriptions.
  start(): Unsubscribe {
    const client = this.#client;
    if (!client) {
      this.#setError(errorTexts.notInApp);
      return () => {};
    }
    const ends: Unsubscribe[] = [];
    ends.push(client.subscribe((snapshot) => this.#accept(snapshot)));
    this.#settle(() => client.snapshot(), (snapshot) => this.#accept(snapshot), () => {
      this.#setError(errorTexts.cannotConnect);
    });
    ends.push(client.subscribeThumbnails((event) => this.#onThumbnail(event)));
    this.#settle(() => client.thumbnails(), (map) => {
      this.#update(() => {
        this.#thumbnails = mergeFetchedThumbnails(this.#thumbnails, map);
      });
    });
    ends.push(client.subscribeDesigns((list) => this.#replaceDesigns(list)));
    this.#settle(() => client.designs(), (list) => this.#replaceDesigns(list));
    return () => {
      for (const end of ends.splice(0)) end();
    };
  }

  command = async (command: EngineCommand): Promise<EngineReply> => {
    this.#update(() => {
      const held = this.#snapshot;
      const state = applyLocally(held.state, command);
      if (state !== held.state) this.#snapshot = { ...held, state };
    });
    let client: TwirloClient;
    let reply: EngineReply;
    try {
      client = this.#required();
      reply = await client.command(command);
    } catch {
      return this.#connectionLost();
    }
    if (isOk(reply)) return reply;
    this.#setError(textOr(errorOf(reply), errorTexts.commandFailed));
    try {
      this.#accept(await client.snapshot());
    } catch {
      return this.#connectionLost();
    }
    return reply;
  };

  reconnect = async (): Promise<void> => {
    try {
      await this.#required().restart();
    } catch {
      this.#setError(errorTexts.restartFailed);
    }
  };

  downloadToy = async (id: string): Promise<ActionReply> => {
    let reply: ActionReply;
    try {
      reply = await this.#required().downloadToy(id);
    } catch {
      this.#setError(errorTexts.downloadFailed);
      return { ok: false };
    }
    if (!isOk(reply)) this.#setError(textOr(errorOf(reply), errorTexts.downloadRefused));
    return reply;
  };

  refreshCatalog = async (): Promise<void> => {
    try {
      await this.#required().refreshCatalog();
    } catch {
      this.#setError(errorTexts.refreshFailed);
    }
  };

  cancelDownload = async (id: string): Promise<void> => {
    try {
      await this.#required().cancelDownload(id);
    } catch {
      this.#setError(errorTexts.cancelFailed);
    }
  };

  designAction = async (action: () => Promise<ActionReply>): Promise<ActionReply> => {
    let reply: ActionReply;
    try {
      reply = await action();
    } catch {
      this.#setError(errorTexts.connectionLost);
      return { ok: false };
    }
    if (!isOk(reply)) this.#setError(textOr(errorOf(reply), errorTexts.designFailed));
    return reply;
  };

  dismissError = (): void => {
    this.#setError(null);
  };

  // For React's external-store hook: a listener per rendering view, and one view object per change.
  listen = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  };

  view = (): ShellView => {
    if (!this.#view) {
      const snapshot = this.#snapshot;
      this.#view = {
        ...snapshot,
        thumbnails: this.#thumbnails,
        designs: this.#designs,
        engineError: snapshot.error,
        actionError: this.#actionError,
        command: this.command,
        reconnect: this.reconnect,
        downloadToy: this.downloadToy,
        refreshCatalog: this.refreshCatalog,
        cancelDownload: this.cancelDownload,
        designAction: this.designAction,
        dismissError: this.dismissError,
      };
    }
    return this.#view;
  };

  #settle<T>(fetch: () => Promise<T>, onValue: (value: T) => void, onFailure: () => void = () => {}) {
    let pending: Promise<T>;
    try {
      pending = Promise.resolve(fetch());
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(onValue, onFailure);
  }

  // Outside the application there is no client: every call then fails like a lost connection.
  #required(): TwirloClient {
    if (!this.#client) throw new Error('The native client object is missing.');
    return this.#client;
  }

  #accept(incoming: unknown) {
    this.#update(() => {
      this.#snapshot = acceptSnapshot(this.#snapshot, incoming);
    });
  }

  #onThumbnail(event: unknown) {
    this.#update(() => {
      this.#thumbnails = applyThumbnailEvent(this.#thumbnails, event);
    });
  }

  #replaceDesigns(list: unknown) {
    if (!Array.isArray(list)) return;
    this.#update(() => {
      this.#designs = list as readonly DesignRecord[];
    });
  }

  #connectionLost(): EngineReply {
    this.#setError(errorTexts.connectionLost);
    return { ok: false, error: errorTexts.connectionLost };
  }

  #setError(text: string | null) {
    this.#update(() => {
      this.#actionError = text;
    });
  }

  #update(change: () => void) {
    const before = [this.#snapshot, this.#thumbnails, this.#designs, this.#actionError];
    change();
    const after = [this.#snapshot, this.#thumbnails, this.#designs, this.#actionError];
    if (before.every((value, i) => value === after[i])) return;
    this.#view = null;
    for (const listener of [...this.#listeners]) listener();
  }
}
