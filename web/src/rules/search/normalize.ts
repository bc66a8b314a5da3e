// Search text is compared after folding away accents, case and punctuation: "Café  Crème!" and
// "cafe creme" read the same.
const combiningMarks = /\p{M}/gu;
const notLetterOrNumber = /[^\p{L}\p{N}]+/gu;

export function normalizeSearchText(text: string): string {
  return text
    .normalize('NFKD')
    .replace(combiningMarks, '')
    .toLowerCase()
    .replace(notLetterOrNumber, ' ')
    .trim();
}

// Splits an already normalised text; the empty text has no tokens.
export function splitNormalized(normalized: string): string[] {
  return normalized === '' ? [] : normalized.split(' ');
}

export function searchTokens(text: string): string[] {
  return splitNormalized(normalizeSearchText(text));
}
