// The galleries of the browser tests on one page: "?gallery=<name>" picks the one to show, and only
// its own script and styles load.
import '../src/styles/page.css';
import { StrictMode, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from '../src/native/client.ts';

type GalleryModule = { galleryPage: (query: URLSearchParams) => ReactElement };

const galleries: Record<string, () => Promise<GalleryModule>> = {
  controls: () => import('./controlsPage.tsx'),
  collection: () => import('./collection/page.tsx'),
  settings: () => import('./settings/page.tsx'),
  inspector: () => import('./inspector/page.tsx'),
};

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

const query = new URLSearchParams(window.location.search);
const name = query.get('gallery') ?? '';
const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page has no root element.');
const root = createRoot(rootElement);

if (Object.hasOwn(galleries, name)) {
  void galleries[name]().then(({ galleryPage }) => root.render(<StrictMode>{galleryPage(query)}</StrictMode>));
} else {
  root.render(
    <p role="alert">
      No gallery is named "{name}": add ?gallery= and one of {Object.keys(galleries).join(', ')}.
    </p>,
  );
}
