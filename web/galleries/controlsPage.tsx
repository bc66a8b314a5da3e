import './gallery.css';
import { ControlsGallery } from './ControlsGallery.tsx';

export const galleryPage = () => <ControlsGallery />;
