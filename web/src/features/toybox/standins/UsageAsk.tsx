// Stand-in until the settings notices land: same name, no properties.
export function UsageAsk() {
  return (
    <aside className="telemetry-ask" aria-label="Help improve Tumblora">
      <strong>Help make Tumblora better?</strong>
    </aside>
  );
}
