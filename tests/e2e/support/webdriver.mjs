// A small W3C WebDriver client over fetch: just what the tests use. Every request has its own
// time-out, so a program that does not allow automation fails the test instead of hanging it.

// The W3C web element identifier under which the driver hands back element references.
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`${error}: ${message} (HTTP ${status})`);
    this.status = status;
    this.error = error;
  }
}

export class WebDriverClient {
  constructor(baseUrl, { timeoutMs = 15000 } = {}) {
    this.baseUrl = baseUrl;
    this.timeoutMs = timeoutMs;
  }

  async request(method, path, body, { timeoutMs = this.timeoutMs } = {}) {
    let response;
    try {
      response = await fetch(this.baseUrl + path, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (error) {
      if (error.name === 'TimeoutError') {
        throw new Error(`WebDriver ${method} ${path} got no answer within ${timeoutMs} ms`);
      }
      throw error;
    }
    const text = await response.text();
    const parsed = text ? JSON.parse(text) : {};
    if (!response.ok) {
      const value = parsed.value ?? {};
      throw new WebDriverError(response.status, value.error ?? 'unknown error', value.message ?? text);
    }
    return parsed.value;
  }

  async status() {
    return this.request('GET', '/status', undefined, { timeoutMs: 2000 });
  }

  // Creates a session; the driver starts the program named in the capabilities.
  async newSession(capabilities, { timeoutMs = 20000 } = {}) {
    const result = await this.request('POST', '/session', { capabilities }, { timeoutMs });
    return new Session(this, result.sessionId, result.capabilities);
  }
}

export class Session {
  constructor(client, id, capabilities) {
    this.client = client;
    this.id = id;
    this.capabilities = capabilities;
  }

  call(method, path = '', body) {
    return this.client.request(method, `/session/${this.id}${path}`, body);
  }

  delete() {
    return this.client.request('DELETE', `/session/${this.id}`);
  }

  windowHandles() {
    return this.call('GET', '/window/handles');
  }

  windowHandle() {
    return this.call('GET', '/window');
  }

  switchToWindow(handle) {
    return this.call('POST', '/window', { handle });
  }

  // The window's outer rectangle {x, y, width, height} in logical pixels.
  windowRect() {
    return this.call('GET', '/window/rect');
  }

  // Sets the window's outer size in logical pixels; answers the new rectangle.
  setWindowRect(rect) {
    return this.call('POST', '/window/rect', rect);
  }

  url() {
    return this.call('GET', '/url');
  }

  title() {
    return this.call('GET', '/title');
  }

  // Runs a function body in the page; its return value comes back as JSON.
  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  // Runs an async function body; it ends with `return` of a value or a promise.
  executeAsync(script, args = []) {
    const body = `const done = arguments[arguments.length - 1];
      Promise.resolve((async () => { ${script} })(...Array.from(arguments).slice(0, -1)))
        .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`;
    return this.call('POST', '/execute/async', { script: body, args }).then((result) => {
      if (!result.ok) throw new Error(`the page's script failed: ${result.error}`);
      return result.value;
    });
  }

  async findElement(css) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  }

  async findElements(css) {
    const found = await this.call('POST', '/elements', { using: 'css selector', value: css });
    return found.map((element) => element[ELEMENT]);
  }

  // Presses each of `presses` in turn on whatever has the focus: a key (a WebDriver key value,
  // such as '\uE004' for Tab) or a list of keys held together (['\uE008', '\uE004']: Shift+Tab).
  async pressKeys(presses) {
    const actions = presses.flatMap((press) => {
      const keys = Array.isArray(press) ? press : [press];
      return [
        ...keys.map((value) => ({ type: 'keyDown', value })),
        ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
      ];
    });
    const body = { actions: [{ type: 'key', id: 'keyboard', actions }] };
    try {
      await this.call('POST', '/actions', body);
    } catch (error) {
      // WebKitWebDriver now and then answers a key action with an empty "unknown error" (seen
      // under load); the keys are released and the action is made once more.
      if (!(error instanceof WebDriverError) || error.error !== 'unknown error') throw error;
      await this.call('DELETE', '/actions');
      await this.call('POST', '/actions', body);
    }
    await this.call('DELETE', '/actions');
  }

  click(elementId) {
    return this.call('POST', `/element/${elementId}/click`, {});
  }

  sendKeys(elementId, text) {
    return this.call('POST', `/element/${elementId}/value`, { text });
  }

  text(elementId) {
    return this.call('GET', `/element/${elementId}/text`);
  }

  // The visible part of the current window as PNG bytes.
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
}
