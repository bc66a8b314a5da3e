import { PackImage } from '../../components/PackImage.tsx';

export interface QuickMenuHeadProps {
  readonly title: string;
  readonly summary: string;
  /** The engine's thumbnail of the toy, else its definition's picture. */
  readonly image: string | undefined;
}

/** The toy's picture, name and what was changed on it. */
export function QuickMenuHead({ title, summary, image }: QuickMenuHeadProps) {
  return (
    <div className="toy-menu-head">
      {image && <PackImage src={image} alt="" width={48} height={32} draggable={false} />}
      <div>
        <strong>{title}</strong>
        {summary && <span>{summary}</span>}
      </div>
    </div>
  );
}
