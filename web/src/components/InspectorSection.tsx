import '../styles/inspector-section.css';
import type { ReactNode } from 'react';

export interface InspectorSectionProps {
  title: string;
  /** Shown at the right end of the header row. */
  action?: ReactNode;
  children?: ReactNode;
}

/** A titled section of the inspector. */
export function InspectorSection({ title, action, children }: InspectorSectionProps) {
  return (
    <section className="inspector-section" aria-label={title}>
      <div className="section-header">
        <h3>{title}</h3>
        {action}
      </div>
      <div className="section-body">{children}</div>
    </section>
  );
}
