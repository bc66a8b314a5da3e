import '../../styles/page.css';
import '../../styles/toybox.css';
import './collectionGallery.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from '../../native/client.ts';
import { CollectionGallery } from './CollectionGallery.tsx';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

const scene = new URLSearchParams(window.location.search).get('scene');
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <CollectionGallery view={scene === 'designs' || scene === 'desktop' ? scene : 'library'} />
  </StrictMode>,
);
