import { QuickControlsView } from './QuickControlsView.jsx';
import { ToyBoxView } from './ToyBoxView.jsx';

// The quick-controls window loads the page with a "menu" parameter (any value, or none).
export function chooseRootView(search) {
  return new URLSearchParams(search).has('menu') ? QuickControlsView : ToyBoxView;
}
