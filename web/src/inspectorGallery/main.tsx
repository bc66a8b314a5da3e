import '../styles/page.css';
import './inspectorGallery.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from '../native/client.ts';
import { InspectorGallery } from './InspectorGallery.tsx';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <InspectorGallery />
  </StrictMode>,
);
