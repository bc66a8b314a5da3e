// Installs the real client object over a recording bridge as `window.twirlo`, as the page start does.
import { createClient } from '../../../src/native/client.ts';
import { createRecordingBridge, type Answers, type RecordingBridge } from '../support/recordingBridge.ts';

export function installClient(answers: Answers = {}): RecordingBridge {
  const bridge = createRecordingBridge(answers);
  window.twirlo = createClient(bridge);
  return bridge;
}

export function removeClient(): void {
  delete window.twirlo;
}

/** The arguments of every call of one command, in order. */
export const argsOf = (bridge: RecordingBridge, command: string): unknown[] =>
  bridge.calls.filter(([op, name]) => op === 'invoke' && name === command).map(([, , args]) => args);
