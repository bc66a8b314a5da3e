// Serves the built page on a loopback port the way the application serves its page files: by path
// alone (the query plays no part), with the content type of the extension, 404 for anything else.
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.png': 'image/png',
};

async function pageFile(root, requestUrl) {
  const { pathname } = new URL(requestUrl, 'http://page');
  const file = path.resolve(root, `.${decodeURIComponent(pathname)}`);
  const type = contentTypes[path.extname(file)];
  if (!type || !file.startsWith(root + path.sep)) return null;
  try {
    if (!(await stat(file)).isFile()) return null;
    return { type, body: await readFile(file) };
  } catch {
    return null;
  }
}

export async function servePage(root) {
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    const found = await pageFile(path.resolve(root), request.url);
    if (!found) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': found.type, 'cache-control': 'no-store' }).end(found.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
