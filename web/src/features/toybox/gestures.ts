/** One gesture of the help hints: its keys (one or two) and what it does. */
export interface Gesture {
  readonly keys: readonly string[];
  readonly word: string;
}

export function helpGestures(modifierKey: string): readonly Gesture[] {
  return [
    { keys: ['left drag'], word: 'play' },
    { keys: ['right drag'], word: 'move' },
    { keys: [modifierKey, 'right drag'], word: 'turn' },
    { keys: ['ctrl', 'scroll'], word: 'resize' },
    { keys: ['right click'], word: 'quick controls' },
  ];
}

// The welcome shows the same gestures in the order a new player meets them.
export function welcomeGestures(modifierKey: string): readonly Gesture[] {
  return [
    { keys: ['left drag'], word: 'play' },
    { keys: ['right drag'], word: 'move' },
    { keys: ['right click'], word: 'quick controls' },
    { keys: [modifierKey, 'right drag'], word: 'turn' },
    { keys: ['ctrl', 'scroll'], word: 'resize' },
  ];
}
