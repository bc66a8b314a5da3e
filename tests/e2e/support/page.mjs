// What a user does in the page, through WebDriver: find by selector (and text), click, type, read
// texts, and wait for the page or the engine to follow.
import { waitFor } from './app.mjs';

// Element ids of the elements matching `css` whose visible text contains `text` (all when no text).
export async function elements(app, css, text) {
  const found = await app.session.findElements(css);
  if (text === undefined) return found;
  const matching = [];
  for (const id of found) {
    if ((await app.session.text(id)).includes(text)) matching.push(id);
  }
  return matching;
}

// Waits for the element (`css`, optionally holding `text`) and clicks it as a user would.
export async function click(app, css, text, { timeoutMs = 10000 } = {}) {
  const [id] = await waitFor(async () => (await elements(app, css, text)).length && elements(app, css, text), {
    timeoutMs,
    what: `${css}${text === undefined ? '' : ` holding "${text}"`} to click`,
  });
  await app.session.click(id);
}

export async function type(app, css, text) {
  const [id] = await waitFor(() => elements(app, css), { what: `${css} to type in` });
  await app.session.sendKeys(id, text);
}

// The text of every element matching `css`, in document order.
export function texts(app, css) {
  return app.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());', [css]);
}

// Waits until `css` holds exactly `expected` (a string, or a predicate of the text) and gives it.
export async function waitForText(app, css, expected, { timeoutMs = 10000 } = {}) {
  const matches = typeof expected === 'function' ? expected : (text) => text === expected;
  return waitFor(
    async () => {
      const text = await app.execute('return document.querySelector(arguments[0])?.textContent.trim() ?? null;', [css]);
      return text !== null && matches(text) ? text : false;
    },
    { timeoutMs, what: `${css} to read ${typeof expected === 'function' ? 'as expected' : `"${expected}"`}` },
  );
}

// The toast's text ("" when none shows).
export function toastText(app) {
  return app.execute("return document.querySelector('.toast span')?.textContent ?? '';");
}

export function waitForToast(app, expected, options) {
  return waitForText(app, '.toast span', expected, options);
}

// Waits until the engine's published desk passes `check` and gives it.
export function waitForDesk(app, check, what = 'the desk to change') {
  return waitFor(
    async () => {
      const { state } = await app.snapshot();
      return check(state) && state;
    },
    { what },
  );
}
