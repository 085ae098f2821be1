// The page's scripts run in Node on stand-ins for the browser: constants.js from the web
// build (it is made from the game's C++), the others from the source tree.
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.COOLDAD_WEB_BUILD || path.join(here, '../../build-web'));

export function scriptPath(file) {
  return file === 'constants.js' ? path.join(buildDir, 'web-gen', file) :
                                   path.join(here, '../../src/backends/web', file);
}

// A sandbox with `files` run in it, in order.
export function loadScripts(files, extra = {}) {
  const sandbox = {MessageChannel, performance, setTimeout, clearTimeout, console, ...extra};
  vm.createContext(sandbox);
  for (const file of files) {
    vm.runInContext(readFileSync(scriptPath(file), 'utf8'), sandbox, {filename: file});
  }
  return sandbox;
}
