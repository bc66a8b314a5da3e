// The toast's informational texts.
export const noticeTexts = Object.freeze({
  added: (name: string) => `${name} added to your desktop.`,
  saved: (name: string) => `Saved “${name}” to Your Designs.`,
  designDeleted: 'Design deleted.',
  downloadDeleted: 'Download deleted. You can download it again any time.',
  downloadNotDeleted: 'Could not delete this download.',
  duplicated: 'Toy duplicated.',
  removed: 'Toy removed. Undo brings it back.',
  undone: 'Your toys are back.',
  cleared: 'Desktop cleared. Undo brings your toys back.',
  detailsCopied: (address: string) => `Details copied. Paste them in an email to ${address}.`,
  saveFailed: 'Could not save the design.',
});
