// One typo away: a single changed letter, two neighbouring letters swapped, or one letter missing or
// extra. Short words are never near matches, and neither are equal ones.
export function isNearMatch(word: string, token: string): boolean {
  if (word.length < 4 || token.length < 4) return false;
  const difference = word.length - token.length;
  if (difference === 0) return oneChangeOrSwap(word, token);
  if (difference === 1) return oneDeletion(word, token);
  if (difference === -1) return oneDeletion(token, word);
  return false;
}

function oneChangeOrSwap(a: string, b: string): boolean {
  const differing: number[] = [];
  for (let i = 0; i < a.length; i += 1) {
    if (a[i] !== b[i]) {
      differing.push(i);
      if (differing.length > 2) return false;
    }
  }
  if (differing.length === 1) return true;
  if (differing.length !== 2) return false;
  const [i, j] = differing;
  return j === i + 1 && a[i] === b[j] && a[j] === b[i];
}

function oneDeletion(longer: string, shorter: string): boolean {
  let skipped = false;
  let s = 0;
  for (let l = 0; l < longer.length; l += 1) {
    if (s < shorter.length && longer[l] === shorter[s]) {
      s += 1;
    } else if (skipped) {
      return false;
    } else {
      skipped = true;
    }
  }
  return true;
}
