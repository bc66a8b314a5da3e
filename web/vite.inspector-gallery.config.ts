// The inspector gallery: a page of the browser tests only, built beside the test results and never
// into dist/, which the program embeds.
import { defineConfig, mergeConfig } from 'vite';
import pageConfig from './vite.config.ts';

export default mergeConfig(
  pageConfig,
  defineConfig({
    build: {
      outDir: 'test-results/inspector-gallery-build',
      emptyOutDir: true,
      rolldownOptions: { input: 'inspector-gallery.html' },
    },
  }),
);
