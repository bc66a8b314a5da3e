import './styles/page.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from './native/client.ts';
import { chooseRootView } from './views/chooseRootView.ts';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

const RootView = chooseRootView(window.location.search);
const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page has no root element.');
createRoot(rootElement).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
