// Times the library search in the page's own code: each keystroke's search and family grouping over
// the built-in library grown to 500 definitions, the first keystroke included, beside the time
// React takes to render the resulting card list, which is the baseline every keystroke pays anyway.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { builtinDefinitions } from '../../web/src/rules/builtinCatalog.ts';
import { pageTaxonomy } from '../../web/src/rules/taxonomy/pageTaxonomy.ts';
import { buildToySearch } from '../../web/src/rules/search/buildToySearch.ts';
import { groupByFamily, type FamilyResult } from '../../web/src/rules/search/groupByFamily.ts';
import type { ContentListEntry } from '../../web/src/types/bridge.ts';
import type { LibraryDefinition } from '../../web/src/types/library.ts';

const adjectives = ['Brass', 'Neon', 'Tiny', 'Giant', 'Silent', 'Clicky', 'Retro', 'Glass', 'Velvet', 'Turbo', 'Pocket', 'Desk', 'Cosmic', 'Mellow', 'Rapid'];
const nouns = ['Orbit', 'Pebble', 'Comet', 'Lantern', 'Beacon', 'Harbor', 'Meadow', 'Summit', 'Ripple', 'Ember', 'Willow', 'Quartz', 'Tundra'];

function grownLibrary(count: number): LibraryDefinition[] {
  const grown: LibraryDefinition[] = [...builtinDefinitions];
  for (let i = grown.length; i < count; i += 1) {
    const model = builtinDefinitions[i % builtinDefinitions.length];
    const family = pageTaxonomy.families[i % pageTaxonomy.families.length];
    const name = `${adjectives[i % adjectives.length]} ${nouns[(i * 7) % nouns.length]} ${family.name}`;
    const id = `${name.toLowerCase().replace(/[^a-z0-9]+/g, '-')}-${i}`;
    grown.push({
      ...model,
      id,
      type: id,
      name,
      source: 'downloadable',
      familyId: family.id,
      categoryId: family.categoryId,
      aliases: [...model.aliases.slice(0, 4), `${nouns[i % nouns.length].toLowerCase()} ${family.name.toLowerCase()}`],
      description: `${model.description} A ${adjectives[(i * 3) % adjectives.length].toLowerCase()} take made for the desk, number ${i}.`,
      download: { id, installed: i % 3 === 0 } as ContentListEntry,
    });
  }
  return grown;
}

// What a user types: every prefix of each query is one keystroke.
const typed = ['spinner', 'twelve keys', 'stays in position', 'not spin', 'brass orbit', 'pop it', 'clikc', 'knob bundled', 'soft squashy ball'];
const keystrokes = typed.flatMap((query) => [...query].map((_, i) => query.slice(0, i + 1)));

function CardList({ families }: { families: readonly FamilyResult[] }) {
  return (
    <div className="toy-grid">
      {families.flatMap((family) =>
        family.matchingVersions.map((definition) => (
          <button type="button" className="toy-card" key={definition.id}>
            <span className="toy-card-name">{definition.name}</span>
            <span className="toy-card-subtitle">{definition.subtitle}</span>
            <span className="toy-card-count">{family.versions.length} models</span>
          </button>
        )),
      )}
    </div>
  );
}

function run(rounds: number) {
  const definitions = grownLibrary(500);
  const root = createRoot(document.getElementById('root') as HTMLElement);
  // As the page does: the library's first render with an empty search box (no index needed yet),
  // then the index built while the page is idle, before the user types.
  const index = buildToySearch(definitions, pageTaxonomy);
  flushSync(() => root.render(<CardList families={groupByFamily(definitions, pageTaxonomy, index.search(''))} />));
  const buildStart = performance.now();
  index.prepare();
  const idleBuildMs = performance.now() - buildStart;
  const searchTimes: number[] = [];
  const renderTimes: number[] = [];
  const keystrokeTimes: number[] = [];
  const queries: string[] = [];
  for (let round = 0; round < rounds; round += 1) {
    for (const query of keystrokes) {
      const start = performance.now();
      const families = groupByFamily(definitions, pageTaxonomy, index.search(query));
      const searched = performance.now();
      flushSync(() => root.render(<CardList families={families} />));
      const rendered = performance.now();
      searchTimes.push(searched - start);
      renderTimes.push(rendered - searched);
      keystrokeTimes.push(rendered - start);
      queries.push(query);
    }
  }
  root.unmount();
  // A second index, built as the first was, for the time a rebuild takes once the engine is warm.
  const rebuildStart = performance.now();
  buildToySearch(definitions, pageTaxonomy).prepare();
  const rebuildMs = performance.now() - rebuildStart;
  // The same keystrokes again without rendering in between (no garbage of the render to collect).
  const searchOnlyStart = performance.now();
  for (let round = 0; round < rounds; round += 1) {
    for (const query of keystrokes) groupByFamily(definitions, pageTaxonomy, index.search(query));
  }
  const searchOnlyMeanMs = (performance.now() - searchOnlyStart) / (rounds * keystrokes.length);
  const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
  const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];
  return {
    definitions: definitions.length,
    keystrokes: searchTimes.length,
    idleBuildMs,
    rebuildMs,
    firstSearchMs: searchTimes[0],
    firstKeystrokeMs: keystrokeTimes[0],
    keystrokeWorstMs: percentile(keystrokeTimes, 1),
    searchMeanMs: mean(searchTimes),
    searchP95Ms: percentile(searchTimes, 0.95),
    searchWorstMs: percentile(searchTimes, 1),
    // Each distinct keystroke's median search over the rounds (one round's pause of the machine
    // or the collector does not move it); the slowest of them and its query.
    ...(() => {
      let worst = { ms: 0, query: '' };
      keystrokes.forEach((query, i) => {
        const times = searchTimes.filter((_, at) => at % keystrokes.length === i);
        const ms = percentile(times, 0.5);
        if (ms > worst.ms) worst = { ms, query };
      });
      return { slowestMedianMs: worst.ms, slowestMedianQuery: worst.query };
    })(),
    // The slowest search and where it fell: "round:query".
    searchWorstAt: (() => {
      const at = searchTimes.indexOf(Math.max(...searchTimes));
      return `${Math.floor(at / keystrokes.length)}:${queries[at]}`;
    })(),
    searchOnlyMeanMs,
    renderMeanMs: mean(renderTimes),
    renderP95Ms: percentile(renderTimes, 0.95),
    renderWorstMs: percentile(renderTimes, 1),
  };
}

(window as unknown as { pageSearchBench: typeof run }).pageSearchBench = run;
