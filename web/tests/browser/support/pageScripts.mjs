// Scripts that run in the page before its own, as the application's injected bridge does.

// Records every content-security-policy violation the page reports.
export function recordPolicyViolations() {
  window.__policyViolations = [];
  window.addEventListener(
    'securitypolicyviolation',
    (event) => {
      window.__policyViolations.push({
        directive: event.effectiveDirective,
        blocked: event.blockedURI,
      });
    },
    true,
  );
}

// A bridge global that answers from a recorded session and logs every call in order. Runs inside
// the page, so it must not refer to anything outside itself.
export function installRecordedBridge(answers) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  window.__bridgeCalls = calls;
  window.__bridgeEmit = (event, payload) => {
    for (const entry of [...handlers.values()]) {
      if (entry.event === event) entry.handler(copy(payload));
    }
  };
  window.__TUMBLORA_BRIDGE__ = {
    invoke(command, args) {
      calls.push(['invoke', command, copy(args)]);
      if (!Object.hasOwn(answers, command)) return Promise.reject(`Command ${command} not found`);
      return Promise.resolve(copy(answers[command]));
    },
    listen(event, handler) {
      const id = nextId++;
      calls.push(['listen', event, id]);
      handlers.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(event, id) {
      calls.push(['unlisten', event, id]);
      handlers.delete(id);
      return Promise.resolve();
    },
  };
}
