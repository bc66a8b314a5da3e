// Times page calls through the bridge the way the page makes them: each call is awaited before the
// next one starts.
//
// WebKit coarsens performance.now() to steps (1 ms). Where it does, each call starts right on a
// step, and once it has ended the time left to the next step is found by spinning on the clock:
// the spins to that step are counted and converted with the spins of the whole step after it. The
// native side is idle while the page spins, so each call meets it as a click does.
const bridge = window.__TUMBLORA_BRIDGE__;

// Spins until the clock leaves `from`; gives the new reading and the spins it took.
const spinPast = (from) => {
  let spins = 0;
  let now;
  while ((now = performance.now()) === from) ++spins;
  return { now, spins };
};

// The clock's step: the shortest of a few.
const measureStep = () => {
  let step = Infinity;
  let start = spinPast(performance.now()).now;
  for (let i = 0; i < 8; ++i) {
    const next = spinPast(start).now;
    step = Math.min(step, next - start);
    start = next;
  }
  return step;
};

const check = (answer) => answer === null || answer.ok === true;

// Times one call, in milliseconds, with the clock's step as measured; gives the answer beside.
const timeCall = async (step, command, args) => {
  const coarse = step > 0.005;
  const start = coarse ? spinPast(performance.now()).now : performance.now();
  const answer = await bridge.invoke(command, args);
  const end = performance.now();
  let elapsed = end - start;
  if (coarse) {
    const toStep = spinPast(end);
    const wholeStep = spinPast(toStep.now);
    elapsed += step - Math.min(toStep.spins / wholeStep.spins, 1) * step;
  }
  return { elapsed, answer };
};

// Times `count` calls one by one, in microseconds; or gives the first answer that was not a
// success.
window.roundTrips = async (command, args, count) => {
  const step = measureStep();
  const micros = new Array(count);
  for (let i = 0; i < count; ++i) {
    const { elapsed, answer } = await timeCall(step, command, args);
    micros[i] = elapsed * 1000;
    if (!check(answer)) return { refused: answer };
  }
  return { micros, stepMicros: step * 1000 };
};

// Times `count` rounds of the given calls ([command, args] each), one call of each in turn, so
// that whatever the machine does meanwhile touches every series alike; in microseconds, one list
// per call.
window.interleavedRoundTrips = async (calls, count) => {
  const step = measureStep();
  const micros = calls.map(() => new Array(count));
  for (let i = 0; i < count; ++i) {
    for (let c = 0; c < calls.length; ++c) {
      const { elapsed, answer } = await timeCall(step, calls[c][0], calls[c][1]);
      micros[c][i] = elapsed * 1000;
      if (!check(answer)) return { refused: answer };
    }
  }
  return { micros, stepMicros: step * 1000 };
};

// The mean time of `count` calls one after the other, timed as a whole, in microseconds.
window.meanRoundTrip = async (command, args, count) => {
  const start = performance.now();
  for (let i = 0; i < count; ++i) {
    const answer = await bridge.invoke(command, args);
    if (!check(answer)) return { refused: answer };
  }
  return { mean: ((performance.now() - start) * 1000) / count };
};

document.body.dataset.ready = bridge ? 'yes' : 'no bridge';
