import { GestureItem } from './GestureItem.tsx';
import { welcomeGestures } from './gestures.ts';

export interface WelcomePanelProps {
  modifierKey: string;
  onAcknowledge: () => void;
}

// The first-run welcome; it goes when the application says the user has been welcomed.
export function WelcomePanel({ modifierKey, onAcknowledge }: WelcomePanelProps) {
  return (
    <section className="welcome" aria-label="Welcome">
      <strong>Your first toy is on your desktop. Go on, give it a spin.</strong>
      <div className="welcome-gestures">
        {welcomeGestures(modifierKey).map((gesture) => (
          <GestureItem key={gesture.word} gesture={gesture} />
        ))}
      </div>
      <div className="welcome-foot">
        <span>Toys keep running when you close this window. Pick more from the library below.</span>
        <button type="button" className="button secondary" onClick={onAcknowledge}>
          Got it
        </button>
      </div>
    </section>
  );
}
