import '../../src/styles/toybox.css';
import './collectionGallery.css';
import { CollectionGallery } from './CollectionGallery.tsx';

// "&scene=designs" or "&scene=desktop" shows that collection; the library otherwise.
export const galleryPage = (query: URLSearchParams) => {
  const scene = query.get('scene');
  return <CollectionGallery view={scene === 'designs' || scene === 'desktop' ? scene : 'library'} />;
};
