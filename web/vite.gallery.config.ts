// The test galleries (gallery.html?gallery=<name>): pages of the browser tests only, built beside
// the test results and never into dist/, which the program embeds.
import { defineConfig, mergeConfig } from 'vite';
import pageConfig from './vite.config.ts';

export default mergeConfig(
  pageConfig,
  defineConfig({
    build: {
      outDir: 'test-results/gallery-build',
      emptyOutDir: true,
      rolldownOptions: { input: 'gallery.html' },
    },
  }),
);
