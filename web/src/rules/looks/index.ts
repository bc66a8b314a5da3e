export { isLookCustomized } from './isLookCustomized.ts';
export { isLookImage, longestLookImage } from './isLookImage.ts';
export { lookFromToy } from './lookFromToy.ts';
export { optionSummaries } from './optionSummaries.ts';
