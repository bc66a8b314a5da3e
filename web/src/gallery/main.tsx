import '../styles/page.css';
import './gallery.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from '../native/client.ts';
import { ControlsGallery } from './ControlsGallery.tsx';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ControlsGallery />
  </StrictMode>,
);
