import type { ComponentType } from 'react';
import { QuickControlsView } from './QuickControlsView.tsx';
import { ToyBoxView } from './ToyBoxView.tsx';

// The quick-controls window loads the page with a "menu" parameter (any value, or none).
export function chooseRootView(search: string): ComponentType {
  return new URLSearchParams(search).has('menu') ? QuickControlsView : ToyBoxView;
}
