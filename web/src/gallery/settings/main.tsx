import '../../styles/page.css';
import './settingsGallery.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createClient, findBridge } from '../../native/client.ts';
import { settingsSections, type SettingsSectionId } from '../../features/settings/settingsSections.ts';
import { SettingsGallery, type GalleryNotice } from './SettingsGallery.tsx';

const bridge = findBridge(window);
if (bridge) window.twirlo = createClient(bridge);

// "?sheet=<section>" opens the settings on that section; "?notice=update" or "?notice=usage" shows
// that bottom-left notice instead.
const query = new URLSearchParams(window.location.search);
const sheet = settingsSections.find((section) => section.id === query.get('sheet'))?.id;
const notice = query.get('notice');

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <SettingsGallery
      sheet={sheet as SettingsSectionId | undefined}
      notice={notice === 'update' || notice === 'usage' ? (notice as GalleryNotice) : undefined}
    />
  </StrictMode>,
);
