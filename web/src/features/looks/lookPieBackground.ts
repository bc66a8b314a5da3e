/** The colour pie of a look chip: the first four colours, each an equal share of a conic gradient. */
export function lookPieBackground(colors: readonly string[]): string {
  const shown = colors.slice(0, 4);
  const share = (index: number) => (index * 100) / shown.length;
  const parts = shown.map((color, index) => `${color} ${share(index)}% ${share(index + 1)}%`);
  return `conic-gradient(${parts.join(', ')})`;
}
