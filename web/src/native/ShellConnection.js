// The page's one connection to the native side in a window: the held snapshot, the thumbnails, the
// designs, engine commands applied locally before they are sent, and the one error text.
import {
  acceptSnapshot,
  applyLocally,
  applyThumbnailEvent,
  mergeFetchedThumbnails,
  placeholderSnapshot,
} from './localState.js';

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

const textOr = (value, fallback) => (typeof value === 'string' && value !== '' ? value : fallback);

const isOk = (reply) => reply !== null && typeof reply === 'object' && reply.ok === true;

export class ShellConnection {
  #client;
  #snapshot = placeholderSnapshot;
  #thumbnails = {};
  #designs = [];
  #actionError = null;
  #listeners = new Set();
  #view = null;

  constructor(client) {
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
  start() {
    const client = this.#client;
    if (!client) {
      this.#setError(errorTexts.notInApp);
      return () => {};
    }
    const ends = [];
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

  command = async (command) => {
    this.#update(() => {
      const held = this.#snapshot;
      const state = applyLocally(held.state, command);
      if (state !== held.state) this.#snapshot = { ...held, state };
    });
    let reply;
    try {
      reply = await this.#client.command(command);
    } catch {
      return this.#connectionLost();
    }
    if (isOk(reply)) return reply;
    this.#setError(textOr(reply?.error, errorTexts.commandFailed));
    try {
      this.#accept(await this.#client.snapshot());
    } catch {
      return this.#connectionLost();
    }
    return reply;
  };

  reconnect = async () => {
    try {
      await this.#client.restart();
    } catch {
      this.#setError(errorTexts.restartFailed);
    }
  };

  downloadToy = async (id) => {
    let reply;
    try {
      reply = await this.#client.downloadToy(id);
    } catch {
      this.#setError(errorTexts.downloadFailed);
      return { ok: false };
    }
    if (!isOk(reply)) this.#setError(textOr(reply?.error, errorTexts.downloadRefused));
    return reply;
  };

  refreshCatalog = async () => {
    try {
      await this.#client.refreshCatalog();
    } catch {
      this.#setError(errorTexts.refreshFailed);
    }
  };

  cancelDownload = async (id) => {
    try {
      await this.#client.cancelDownload(id);
    } catch {
      this.#setError(errorTexts.cancelFailed);
    }
  };

  designAction = async (action) => {
    let reply;
    try {
      reply = await action();
    } catch {
      this.#setError(errorTexts.connectionLost);
      return { ok: false };
    }
    if (!isOk(reply)) this.#setError(textOr(reply?.error, errorTexts.designFailed));
    return reply;
  };

  dismissError = () => {
    this.#setError(null);
  };

  // For React's external-store hook: a listener per rendering view, and one view object per change.
  listen = (listener) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  view = () => {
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

  #settle(fetch, onValue, onFailure = () => {}) {
    let pending;
    try {
      pending = Promise.resolve(fetch());
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(onValue, onFailure);
  }

  #accept(incoming) {
    this.#update(() => {
      this.#snapshot = acceptSnapshot(this.#snapshot, incoming);
    });
  }

  #onThumbnail(event) {
    this.#update(() => {
      this.#thumbnails = applyThumbnailEvent(this.#thumbnails, event);
    });
  }

  #replaceDesigns(list) {
    if (!Array.isArray(list)) return;
    this.#update(() => {
      this.#designs = list;
    });
  }

  #connectionLost() {
    this.#setError(errorTexts.connectionLost);
    return { ok: false, error: errorTexts.connectionLost };
  }

  #setError(text) {
    this.#update(() => {
      this.#actionError = text;
    });
  }

  #update(change) {
    const before = [this.#snapshot, this.#thumbnails, this.#designs, this.#actionError];
    change();
    const after = [this.#snapshot, this.#thumbnails, this.#designs, this.#actionError];
    if (before.every((value, i) => value === after[i])) return;
    this.#view = null;
    for (const listener of [...this.#listeners]) listener();
  }
}
