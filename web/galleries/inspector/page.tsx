import './inspectorGallery.css';
import { InspectorGallery } from './InspectorGallery.tsx';

export const galleryPage = () => <InspectorGallery />;
