import { describe, expect, it } from 'vitest';
import { modifierKeyFor, supportEmailAddress } from '../../../src/features/settings/pageConstants.ts';

describe('page constants', () => {
  it('carries the support address of the page build', () => {
    expect(supportEmailAddress).toBe(process.env.TUMBLORA_SUPPORT_EMAIL || 'support@tumblora.app');
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'cmd'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'ctrl'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'ctrl'],
    ['', 'ctrl'],
  ])('%s holds %s to turn a toy', (userAgent, key) => {
    expect(modifierKeyFor(userAgent)).toBe(key);
  });
});
