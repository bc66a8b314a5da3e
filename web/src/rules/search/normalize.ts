// Search text is compared after folding away accents, case and punctuation: "Café  Crème!" and
// "cafe creme" read the same.
const combiningMarks = /\p{M}/gu;
const notLetterOrNumber = /[^\p{L}\p{N}]+/gu;
// For plain ASCII the same rule without the slower Unicode classes.
const ascii = /^[\x00-\x7f]*$/;
const notAsciiLetterOrNumber = /[^a-z0-9]+/g;

export function normalizeSearchText(text: string): string {
  const folded = text.normalize('NFKD').replace(combiningMarks, '').toLowerCase();
  const separator = ascii.test(folded) ? notAsciiLetterOrNumber : notLetterOrNumber;
  return folded.replace(separator, ' ').trim();
}

// Splits an already normalised text; the empty text has no tokens.
export function splitNormalized(normalized: string): string[] {
  return normalized === '' ? [] : normalized.split(' ');
}

export function searchTokens(text: string): string[] {
  return splitNormalized(normalizeSearchText(text));
}
