import { Fragment } from 'react';
import type { Gesture } from './gestures.ts';

// Key chips joined by "+", then the gesture's word.
export function GestureItem({ gesture }: { gesture: Gesture }) {
  return (
    <span>
      {gesture.keys.map((key, index) => (
        <Fragment key={key}>
          {index > 0 && '+'}
          <kbd>{key}</kbd>
        </Fragment>
      ))}
      {gesture.word}
    </span>
  );
}
