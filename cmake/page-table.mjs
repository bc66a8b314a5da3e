// Writes the C++ source of the embedded page files: every file of the built page folder,
// Brotli-compressed, under its path from the page root. An absent folder gives an empty table.
// Usage: node page-table.mjs <dist folder> <output .cpp>
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [distDir, output] = process.argv.slice(2);
if (!distDir || !output) {
  console.error('usage: node page-table.mjs <dist folder> <output .cpp>');
  process.exit(2);
}

const files = [];
const walk = (dir) => {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else files.push(path);
  }
};
if (existsSync(distDir)) walk(distDir);

const textual = /\.(html|js|css|json|svg|txt)$/;
const lines = [
  '// Generated from the built page by cmake/page-table.mjs: do not edit.',
  '#include <cstdint>',
  '',
  '#include "context/embedded_page_files.hpp"',
  '',
  'namespace tumblora {',
  '',
  'namespace {',
];
const entries = [];
files.forEach((path, index) => {
  const key = '/' + relative(distDir, path).split(sep).join('/');
  const data = readFileSync(path);
  const compressed = brotliCompressSync(data, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_MODE]: textual.test(key)
        ? constants.BROTLI_MODE_TEXT
        : constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    },
  });
  const bytes = [];
  for (let i = 0; i < compressed.length; i += 24) {
    bytes.push('    ' + Array.from(compressed.subarray(i, i + 24), (b) => `${b},`).join(''));
  }
  lines.push(`// ${key}: ${data.length} bytes, ${compressed.length} compressed`);
  lines.push(`const uint8_t file_${index}[] = {`, ...bytes, '};');
  entries.push(`      {${JSON.stringify(key)}, {file_${index}, sizeof file_${index}}},`);
});
lines.push(
  '',
  '}  // namespace',
  '',
  'PageFileTable embedded_page_files() {',
  '  return {',
  ...entries,
  '  };',
  '}',
  '',
  '}  // namespace tumblora',
  '',
);

const text = lines.join('\n');
const previous = existsSync(output) ? readFileSync(output, 'utf8') : null;
if (previous !== text) writeFileSync(output, text);
