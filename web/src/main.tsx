import './styles/page.css';
// First, so that the native client and the first snapshot request do not wait for React to load.
import './native/pageStart.ts';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { chooseRootView } from './views/chooseRootView.ts';

const RootView = chooseRootView(window.location.search);
const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('The page has no root element.');
createRoot(rootElement).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
