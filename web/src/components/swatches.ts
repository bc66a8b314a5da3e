// The sixteen fixed colours of every colour palette, in the order they are shown.
export const swatchColors: readonly string[] = [
  '#f5f5f2',
  '#c9ccd1',
  '#5b6068',
  '#1c1d21',
  '#e63946',
  '#ff6a3d',
  '#ffb703',
  '#ffd166',
  '#9be15d',
  '#2a9d8f',
  '#1fb5c9',
  '#2e5bd6',
  '#7b5cff',
  '#ff7eb6',
  '#b87333',
  '#c9a24a',
];

/** The colour of the check mark drawn on a swatch: dark on light colours, white on dark ones. */
export function swatchCheckColor(color: string): string {
  const byte = (at: number) => Number.parseInt(color.slice(at, at + 2), 16);
  const brightness = 0.299 * byte(1) + 0.587 * byte(3) + 0.114 * byte(5);
  return brightness > 150 ? '#202936' : '#ffffff';
}
