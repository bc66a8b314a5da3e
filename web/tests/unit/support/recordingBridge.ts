// A bridge global of the kind the desktop application injects, answering from a table and
// recording every call in order. Answers are values, or functions of the arguments that return a
// value or a promise; `rejectWith(text)` makes a command fail with that text.
import type { NativeBridge } from '../../../src/types/bridge.ts';

type Args = Readonly<Record<string, unknown>>;
export type Answer = unknown;
export type Answers = Record<string, Answer>;
export type RecordedCall = [op: string, name: string, args?: unknown];

export const rejectWith = (text: string) => (): Promise<never> => Promise.reject(text);

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason?: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason?: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface RecordingBridge extends NativeBridge {
  calls: RecordedCall[];
  answers: Answers;
  answerListen: (event: string, id: number) => Promise<unknown>;
  answerUnlisten: (event: string, id: unknown) => Promise<unknown>;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  commands(): string[];
}

export function createRecordingBridge(answers: Answers = {}): RecordingBridge {
  const calls: RecordedCall[] = [];
  const handlers = new Map<unknown, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const bridge: RecordingBridge = {
    calls,
    answers,
    // Replaces how listens are answered: a function of (event, id) returning the promise.
    answerListen: (_event, id) => Promise.resolve(id),
    answerUnlisten: () => Promise.resolve(),
    invoke(command: string, args: Args) {
      calls.push(['invoke', command, args]);
      if (!Object.hasOwn(answers, command)) {
        return Promise.reject(`Command ${command} not found`);
      }
      const answer = answers[command];
      return Promise.resolve(
        typeof answer === 'function' ? (answer as (args: Args) => unknown)(args) : structuredClone(answer),
      );
    },
    listen(event: string, handler: (payload: unknown) => void) {
      const id = nextId++;
      calls.push(['listen', event]);
      handlers.set(id, { event, handler });
      return bridge.answerListen(event, id);
    },
    unlisten(event: string, id: unknown) {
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

// What a starting connection asks of the bridge, in order: each event is listened to before its
// value is fetched.
export const connectionStartCalls: RecordedCall[] = [
  ['listen', 'engine:snapshot'],
  ['invoke', 'engine_snapshot', {}],
  ['listen', 'engine:thumbnail'],
  ['invoke', 'engine_thumbnails', {}],
  ['listen', 'designs:changed'],
  ['invoke', 'designs_list', {}],
];
