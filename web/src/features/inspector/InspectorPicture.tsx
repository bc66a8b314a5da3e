import { PackImage } from '../../components/PackImage.tsx';

export interface InspectorPictureProps {
  /** The engine's picture of the toy, else the definition's picture, else nothing. */
  src: string | undefined;
  alt: string;
}

/** The preview stage at the top of the inspector. */
export function InspectorPicture({ src, alt }: InspectorPictureProps) {
  return (
    <div className="inspector-preview">
      {src ? (
        <PackImage src={src} alt={alt} width={258} height={158} />
      ) : (
        <span className="preview-placeholder">Preview unavailable</span>
      )}
    </div>
  );
}
