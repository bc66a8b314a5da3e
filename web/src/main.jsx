import '@fontsource/manrope/400.css';
import '@fontsource/manrope/500.css';
import '@fontsource/manrope/600.css';
import './styles/base.css';
import './styles/controls.css';
import './styles/layout.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from './native/client.js';
import { chooseRootView } from './views/chooseRootView.js';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

const RootView = chooseRootView(window.location.search);
createRoot(document.getElementById('root')).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
