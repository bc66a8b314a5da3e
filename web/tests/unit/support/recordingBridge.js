// A bridge global of the kind the desktop application injects, answering from a table and
// recording every call in order. Answers are values, or functions of the arguments that return a
// value or a promise; `rejectWith(text)` makes a command fail with that text.

export const rejectWith = (text) => () => Promise.reject(text);

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function createRecordingBridge(answers = {}) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  const bridge = {
    calls,
    answers,
    // Replaces how listens are answered: a function of (event, id) returning the promise.
    answerListen: (event, id) => Promise.resolve(id),
    answerUnlisten: () => Promise.resolve(),
    invoke(command, args) {
      calls.push(['invoke', command, args]);
      if (!Object.hasOwn(answers, command)) {
        return Promise.reject(`Command ${command} not found`);
      }
      const answer = answers[command];
      return Promise.resolve(typeof answer === 'function' ? answer(args) : structuredClone(answer));
    },
    listen(event, handler) {
      const id = nextId++;
      calls.push(['listen', event]);
      handlers.set(id, { event, handler });
      return bridge.answerListen(event, id);
    },
    unlisten(event, id) {
      calls.push(['unlisten', event, id]);
      handlers.delete(id);
      return bridge.answerUnlisten(event, id);
    },
    emit(event, payload) {
      for (const entry of [...handlers.values()]) {
        if (entry.event === event) entry.handler(structuredClone(payload));
      }
    },
    listenerCount(event) {
      return [...handlers.values()].filter((entry) => entry.event === event).length;
    },
    commands() {
      return calls.filter(([op]) => op === 'invoke').map(([, command]) => command);
    },
  };
  return bridge;
}

// Lets every promise callback that is already due run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
