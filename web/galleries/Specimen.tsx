import type { ReactNode } from 'react';
import { InspectorSection } from '../src/components/InspectorSection.tsx';

export interface SpecimenProps {
  /** The name its screenshot is filed under. */
  name: string;
  title: string;
  action?: ReactNode;
  children?: ReactNode;
}

/** One control of the gallery, framed as the inspector frames it. */
export function Specimen({ name, title, action, children }: SpecimenProps) {
  return (
    <div className="gallery-specimen" data-specimen={name}>
      <InspectorSection title={title} action={action}>
        {children}
      </InspectorSection>
    </div>
  );
}
