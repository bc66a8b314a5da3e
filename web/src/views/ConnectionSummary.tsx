// What the window knows of the application until the toy box and quick controls take its place:
// the held snapshot's own values, shown as they are.
import type { ShellView } from '../native/ShellConnection.ts';

type Headline = Pick<ShellView, 'version' | 'status' | 'engineError'>;

export function connectionHeadline({ version, status, engineError }: Headline): string {
  if (version < 0) return 'Waiting for the desktop app…';
  if (status === 'ready') return 'Your toys are ready.';
  if (status === 'error') return engineError || 'Your toys stopped unexpectedly.';
  return 'Getting your toys ready…';
}

interface ConnectionSummaryProps {
  connection: ShellView;
  compact?: boolean;
}

export function ConnectionSummary({ connection, compact = false }: ConnectionSummaryProps) {
  const { version, status, state, content, appVersion } = connection;
  const toys = Array.isArray(state?.toys) ? state.toys : [];
  const rows: [string, string][] = [
    ['Engine status', status],
    ['Snapshot version', version < 0 ? 'none yet' : String(version)],
    ['Toys on the desktop', String(toys.length)],
  ];
  if (!compact) {
    rows.push(['Catalog', content?.status ?? 'unknown']);
    if (typeof appVersion === 'string') rows.push(['App version', appVersion]);
  }
  return (
    <section
      className={compact ? 'connection-summary compact' : 'connection-summary'}
      aria-label="Connection"
      data-status={status}
      data-version={version}
    >
      <h1>{connectionHeadline(connection)}</h1>
      <dl>
        {rows.map(([label, value]) => (
          <div className="summary-row" key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
