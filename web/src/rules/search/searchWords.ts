// The fixed vocabulary and numbers of the toy search.
export const longestQuery = 240;

export const stopWords: ReadonlySet<string> = new Set([
  'a', 'an', 'the', 'for', 'to', 'that', 'which', 'something', 'toy', 'toys', 'and', 'with', 'me',
  'i', 'want',
]);

export const exclusionWords: ReadonlySet<string> = new Set(['not', 'without', 'no']);

// "no sound" and "without sound" only bring up the hint about Toy sound.
export const muteWords: ReadonlySet<string> = new Set(['no', 'without']);
export const muteObject = 'sound';

export type Availability = 'bundled' | 'downloaded';
export const availabilityWords: ReadonlySet<string> = new Set<Availability>(['bundled', 'downloaded']);

export const fieldWeights = Object.freeze({ name: 100, family: 85, alias: 80, description: 20 });
export const conceptScore = 70;
export const prefixFactor = 0.6;
export const shortestPrefix = 3;
export const nearMatchScore = 15;
// Only the name, family and alias fields take concept phrases and near matches.
export const strongFieldWeight = 80;
export const exactNameBonus = 300;
export const exactFamilyBonus = 200;

export const searchNotes = Object.freeze({
  exclusionWithoutTerm: 'Put a name or action directly after an exclusion.',
  excludedAvailability: 'Use Availability to filter bundled or downloaded toys.',
  bothAvailabilities: 'Bundled and downloaded are separate sources. Choose one.',
  mute: 'Every toy can be muted with Toy sound. Search does not change your settings.',
  availability: (word: Availability) => `Searching ${word} toys.`,
});
