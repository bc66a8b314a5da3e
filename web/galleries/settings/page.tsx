import './settingsGallery.css';
import { settingsSections, type SettingsSectionId } from '../../src/features/settings/settingsSections.ts';
import { SettingsGallery, type GalleryNotice } from './SettingsGallery.tsx';

// "&sheet=<section>" opens the settings on that section; "&notice=update" or "&notice=usage" shows
// that bottom-left notice instead.
export const galleryPage = (query: URLSearchParams) => {
  const sheet = settingsSections.find((section) => section.id === query.get('sheet'))?.id;
  const notice = query.get('notice');
  return (
    <SettingsGallery
      sheet={sheet as SettingsSectionId | undefined}
      notice={notice === 'update' || notice === 'usage' ? (notice as GalleryNotice) : undefined}
    />
  );
};
