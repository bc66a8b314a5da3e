import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Every font face must stay a file of its own: the page's policy admits fonts only from its own
// origin, so a face inlined as a data URL would be refused.
const keepFontsAsFiles = (file: string): false | undefined =>
  /\.woff2?$/.test(file) ? false : undefined;

export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: keepFontsAsFiles,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx,js,jsx}'],
  },
});
