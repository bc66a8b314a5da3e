import { fileURLToPath } from 'node:url';
import { runnerImport, type Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Every font face must stay a file of its own: the page's policy admits fonts only from its own
// origin, so a face inlined as a data URL would be refused.
const keepFontsAsFiles = (file: string): false | undefined =>
  /\.woff2?$/.test(file) ? false : undefined;

// The page checks its own documents (the discovery vocabulary and the built-in catalogue copy) when
// its script starts; running the same loaders here makes a broken document fail the build instead.
const checkShippedDocuments = (): Plugin => ({
  name: 'check-shipped-documents',
  apply: 'build',
  async buildStart() {
    const rules = fileURLToPath(new URL('./src/rules/libraryDefinitions.ts', import.meta.url));
    try {
      await runnerImport(rules, { configFile: false, logLevel: 'silent' });
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      this.error(`The page's documents fail their checks: ${reason}`);
    }
  },
});

// The support e-mail address the page shows, a setting of the page build: TUMBLORA_SUPPORT_EMAIL in
// the build's environment, else the support mailbox of the native side's default form address.
const supportEmail = process.env.TUMBLORA_SUPPORT_EMAIL || 'support@tumblora.app';
if (!/^[^\s@]+@[^\s@]+$/.test(supportEmail)) {
  throw new Error(`TUMBLORA_SUPPORT_EMAIL is not an e-mail address: ${supportEmail}`);
}

export default defineConfig({
  base: './',
  plugins: [react(), checkShippedDocuments()],
  define: { __TUMBLORA_SUPPORT_EMAIL__: JSON.stringify(supportEmail) },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: keepFontsAsFiles,
    // The page is one script with no preloaded chunks: the preload shim would only cost start-up time.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx,js,jsx}'],
    // A file's first render loads React into jsdom, which takes seconds on a busy machine.
    testTimeout: 30_000,
  },
});
