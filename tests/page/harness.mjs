// Loads the page scripts into a jsdom window exactly as the shell installs
// them in a GTK web view: the texts come from the vireo-page-scripts tool of
// the build (set VIREO_BUILD to its directory; build/dev by default), so the
// template filling and the assembly under test are the library's own. The
// relay runs in a realm of its own that shares the document, as it does in
// the web view's isolated world, and posts to a recording native handler; a
// fake `fetch` stands in for the `ipc` scheme.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { JSDOM, VirtualConsole } from 'jsdom';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD = path.resolve(ROOT, process.env.VIREO_BUILD || 'build/dev');
const TOOL = path.join(BUILD, 'vireo-page-scripts');
const BRAND_HEADER = path.join(ROOT, 'src/vireo/brand.hpp');

if (!existsSync(TOOL)) {
  throw new Error(
    `${TOOL} does not exist: the page tests run the scripts the C++ library assembles. ` +
      'Build it (cmake --preset dev && cmake --build --preset dev --target vireo-page-scripts) ' +
      'or point VIREO_BUILD at a build directory that has it.',
  );
}

// A tool older than the sources it embeds would test yesterday's scripts.
const SOURCES = [
  ...['src/vireo/bridge/scripts', 'src/vireo/platform/gtk'].flatMap((dir) =>
    readdirSync(path.join(ROOT, dir)).filter((name) => name.endsWith('.js')).map((name) => path.join(dir, name))),
  'src/vireo/bridge/scripts.cpp',
  'tests/page/tool/page_scripts.cpp',
];
const toolTime = statSync(TOOL).mtimeMs;
const newer = SOURCES.filter((file) => statSync(path.join(ROOT, file)).mtimeMs > toolTime);
if (newer.length > 0) {
  throw new Error(`${TOOL} is older than ${newer.join(', ')}: build it again ` +
    '(cmake --build --preset dev --target vireo-page-scripts).');
}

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

// The page the tests pretend to be; the relay sends its URL along.
export const PAGE_URL = 'https://murmurlet.app/capsule';

export const DEFAULT_OPTIONS = {
  invokeKey: INVOKE_KEY,
  windowLabel: 'main',
  webviewLabel: 'main',
  osName: 'linux',
  freezePrototype: false,
  zoomHotkeys: false,
  // The relay's: 0 for no limit, null for any document.
  messageLimit: 0,
  admittedDocuments: null,
};

const assembled = new Map();

// The scripts and combined-script sections for these options, as the tool
// writes them: { scripts: [{ name, world, source }], sections: [{ name,
// source }] }. Each call returns a fresh copy that the caller may change.
export function pageScripts(options = {}) {
  const o = { ...DEFAULT_OPTIONS, ...options };
  const args = [
    '--invoke-key', o.invokeKey,
    '--window-label', o.windowLabel,
    '--webview-label', o.webviewLabel,
    '--os-name', o.osName,
  ];
  if (o.freezePrototype) args.push('--freeze-prototype');
  if (o.zoomHotkeys) args.push('--zoom-hotkeys');
  if (o.messageLimit) args.push('--message-limit', String(o.messageLimit));
  for (const pattern of o.admittedDocuments ?? []) args.push('--admitted-document', pattern);
  const key = JSON.stringify(args);
  if (!assembled.has(key)) {
    const run = spawnSync(TOOL, args, { encoding: 'utf8', timeout: 30000, maxBuffer: 64 << 20 });
    if (run.error) throw new Error(`${TOOL} could not run: ${run.error.message}`);
    if (run.status !== 0) throw new Error(`${TOOL} failed (${run.status}): ${run.stderr}`);
    assembled.set(key, JSON.parse(run.stdout));
  }
  return structuredClone(assembled.get(key));
}

export const scriptNamed = (list, name) => {
  const found = list.find((entry) => entry.name === name);
  if (!found) throw new Error(`no script or section named ${name}`);
  return found;
};

// `text` with the one occurrence of `from` replaced by `to`; a test that
// edits a script fails here, not later, when the text it edits is gone.
export function replaceOnce(text, from, to) {
  const at = text.indexOf(from);
  if (at < 0 || text.indexOf(from, at + 1) >= 0) {
    throw new Error(`expected exactly one ${JSON.stringify(from.slice(0, 60))} in the script`);
  }
  return text.slice(0, at) + to + text.slice(at + from.length);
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
// fetch is recorded, and so is every text that reaches the native handler:
// `posted` holds the messages, `senders` the URL the relay sent with each.
// Console warnings and errors of the page are recorded too.
// `url` is the document's address (about:blank gives it an opaque origin).
// `scripts` replaces the installed list (entries of pageScripts().scripts);
// the other options (see DEFAULT_OPTIONS) choose what the tool assembles.
const REQUEST_INIT_MEMBERS = ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method',
  'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window'];

export function createPage({
  answer = () => ipcResponse(),
  scripts,
  html = '<!doctype html><html><head></head><body></body></html>',
  url = PAGE_URL,
  beforeScripts,
  ...options
} = {}) {
  const virtualConsole = new VirtualConsole();
  const page = { fetches: [], posted: [], senders: [], relayKeys: [], held: [], warnings: [], errors: [], answer };
  virtualConsole.on('warn', (...args) => page.warnings.push(args));
  virtualConsole.on('error', (...args) => page.errors.push(args));
  const dom = new JSDOM(html, { runScripts: 'outside-only', url, virtualConsole });
  const { window } = dom;
  page.window = window;

  // As the engine does, the fake reads every member of the request options
  // it knows, given or not, and asks the headers whether they iterate: page
  // code can watch those lookups through a prototype.
  window.Headers = Headers;
  window.fetch = async (url, init) => {
    for (const name of REQUEST_INIT_MEMBERS) void init[name];
    if (init.headers) void init.headers[Symbol.iterator];
    const request = {
      url,
      method: init.method,
      headers: new Headers(init.headers),
      body: init.body,
    };
    page.fetches.push(request);
    return page.answer(request);
  };

  // The isolated world: its own globals, the page's document and location,
  // and the native handler that only it can reach.
  const handler = {
    // The relay posts one text: the document's origin, the invoke key and
    // the page's message, each of the first two ended by a line feed; a
    // message it holds back comes as a record, kept in `held`.
    postMessage(text) {
      if (typeof text !== 'string') {
        page.held.push(structuredClone(text));
        return;
      }
      const first = text.indexOf('\n');
      const second = text.indexOf('\n', first + 1);
      page.senders.push(text.slice(0, first));
      page.relayKeys.push(text.slice(first + 1, second));
      page.posted.push(text.slice(second + 1));
    },
  };
  const isolated = vm.createContext({
    window: { webkit: { messageHandlers: { ipc: handler } } },
    self: { get origin() { return window.origin; } },
    document: window.document,
    location: window.location,
  });

  if (beforeScripts) beforeScripts(window);
  for (const { world, source } of scripts ?? pageScripts(options).scripts) {
    if (world === 'isolated') vm.runInContext(source, isolated);
    else window.eval(source);
  }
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
