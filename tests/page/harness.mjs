// Loads the bridge's injected scripts into a jsdom window the way the shell
// installs them: templates filled with JSON-parse expressions, main frame
// scripts in installation order, a frozen native `ipc` handler in place, and
// a fake `fetch` standing in for the `ipc` scheme.
import { readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';

const SCRIPTS = new URL('../../src/vireo/bridge/scripts/', import.meta.url);
const BRAND_HEADER = new URL('../../src/vireo/brand.hpp', import.meta.url);

export const readScript = (name) => readFileSync(new URL(name, SCRIPTS), 'utf8');

// The shell's brand names, read from the one header that defines them, so
// that the scripts and the C++ side cannot drift apart unnoticed.
export const brand = Object.fromEntries(
  [
    ...readFileSync(BRAND_HEADER, 'utf8').matchAll(
      /constexpr std::string_view (k\w+)\s*=\s*"((?:[^"\\]|\\.)*)"/g,
    ),
  ].map(([, name, value]) => [name, value]),
);

// A Z85 text of 20 characters, as the shell draws once per run.
export const INVOKE_KEY = 'Hk4$w&/(q)[]{}=^!*?@';

export const TEMPLATE_VALUES = {
  os_name: 'linux',
  pattern: { pattern: 'brownfield' },
  invoke_key: INVOKE_KEY,
  channel_fetch_command: 'plugin:__VIREO_CHANNEL__|fetch',
  path_sep: '/',
  path_delimiter: ':',
  window_label: 'main',
  webview_label: 'main',
};

// JSON.parse('<json>') with every backslash and apostrophe of the JSON text
// preceded by a backslash: the only form in which a value enters a script.
export function jsonParseExpression(value) {
  const json = JSON.stringify(value);
  return `JSON.parse('${json.replace(/[\\']/g, (c) => `\\${c}`)}')`;
}

export function fillTemplate(source, values) {
  return source.replace(/__TEMPLATE_([a-z]+(?:_[a-z]+)*)__/g, (_, name) => {
    if (!Object.hasOwn(values, name)) throw new Error(`no value for template ${name}`);
    return jsonParseExpression(values[name]);
  });
}

export const COMBINED_SECTIONS = [
  'freeze_prototype.js',
  'pattern.js',
  'ipc.js',
  'core.js',
  'event_dispatch.js',
];

// The combined initialisation script: its sections in order, as one function
// body; the prototype freeze only when that setting is on.
export function combinedScript({ freezePrototype = false } = {}) {
  const sections = COMBINED_SECTIONS.filter((s) => freezePrototype || s !== 'freeze_prototype.js');
  return `(function () {\n${sections.map(readScript).join('\n')}\n})();\n`;
}

// The scripts after the native handler shim, in installation order.
export function installationScripts({ freezePrototype = false, zoomHotkeys = false } = {}) {
  const scripts = [
    ['presence.js', readScript('presence.js')],
    ['transport.js', readScript('transport.js')],
    ['metadata.js', readScript('metadata.js')],
    ['combined', combinedScript({ freezePrototype })],
    ['path.js', readScript('path.js')],
    ['event.js', readScript('event.js')],
    ['window.js', readScript('window.js')],
    ['webview.js', readScript('webview.js')],
  ];
  if (zoomHotkeys) scripts.push(['zoom.js', readScript('zoom.js')]);
  return scripts;
}

// An answer of the `ipc` scheme as the shell's responder writes it. A `kind`
// or `contentType` given as undefined leaves that header out.
export function ipcResponse(options = {}) {
  const { kind, contentType, body, status } = {
    kind: 'ok',
    contentType: 'application/json',
    body: 'null',
    status: 200,
    ...options,
  };
  const headers = { 'Access-Control-Expose-Headers': brand.kResponseHeader };
  if (kind !== undefined) headers[brand.kResponseHeader] = kind;
  if (contentType !== undefined) headers['Content-Type'] = contentType;
  return new Response(body, { status, headers });
}

export const plain = (value) => structuredClone(value);

// Creates a page with the bridge installed.
//
// `answer(request)` plays the `ipc` scheme: it gets the recorded request and
// returns a Response (or throws / rejects, as a blocked fetch does). Every
// fetch and every text posted to the native handler is recorded, and so is
// every console warning and error of the page. `nativeHandler(text)` sees
// each text posted to the native handler after it is recorded.
export function createPage({
  answer = () => ipcResponse(),
  scripts,
  templates = TEMPLATE_VALUES,
  html = '<!doctype html><html><head></head><body></body></html>',
  beforeScripts,
  nativeHandler = () => {},
  ...options
} = {}) {
  const virtualConsole = new VirtualConsole();
  const page = { fetches: [], posted: [], warnings: [], errors: [], answer };
  virtualConsole.on('warn', (...args) => page.warnings.push(args));
  virtualConsole.on('error', (...args) => page.errors.push(args));
  const dom = new JSDOM(html, {
    runScripts: 'outside-only',
    url: 'https://murmurlet.app/capsule',
    virtualConsole,
  });
  const { window } = dom;
  page.window = window;

  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage(text) {
        page.posted.push(text);
        nativeHandler(text);
      },
    }),
  });
  window.fetch = async (url, init) => {
    const request = {
      url,
      method: init.method,
      headers: new Headers(init.headers),
      body: init.body,
    };
    page.fetches.push(request);
    return page.answer(request);
  };

  if (beforeScripts) beforeScripts(window);
  const list = scripts ?? installationScripts(options);
  for (const [, source] of list) window.eval(fillTemplate(source, templates));
  page.internals = window[brand.kInternals];
  // The messages posted to the native handler, parsed.
  page.postedMessages = () => page.posted.map((text) => JSON.parse(text));
  return page;
}

// Waits, turn by turn of the event loop, until `predicate()` holds; fails
// after a bounded number of turns instead of hanging.
export async function until(predicate, what = 'condition') {
  for (let turn = 0; turn < 1000; turn += 1) {
    if (predicate()) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Lets the page's pending promise jobs and fake fetches run to completion.
export async function settle() {
  for (let turn = 0; turn < 20; turn += 1) await new Promise((resolve) => setImmediate(resolve));
}
