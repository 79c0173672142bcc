#!/usr/bin/env node
// scripts/dev's page watcher: runs the development build (the command after
// `--`) with WebKit's remote inspector served over HTTP and prints in the
// terminal what the capsule page does: its console messages and uncaught
// errors with their source and line, a page that fails to load or is not
// served as HTML. The application itself writes no diagnostics; the
// variable that turns the inspector on (WEBKIT_INSPECTOR_HTTP_SERVER) is
// WebKit's, set here for the child only.
//
//   node --experimental-websocket devserver/watch.js [--inspect] [--url URL] -- COMMAND [ARGS...]
//   --inspect   also serve WebKit's inspector to a browser and print its address
//               (inspector_proxy.js: the browser and the watcher share the page)
//   --url URL   the page the build loads (default http://localhost:3000/capsule)
//
// Lines of the page start with "page:", the watcher's own with "dev:". Ends
// with the command's exit status.
'use strict';

const { spawn } = require('node:child_process');
const { inspectorAddress, connect } = require('./inspector.js');
const { serveInspector } = require('./inspector_proxy.js');

const PAGE_URL = 'http://localhost:3000/capsule';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function options(argv) {
  const o = { inspect: false, url: PAGE_URL, command: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--inspect') o.inspect = true;
    else if (a === '--url') o.url = argv[++i];
    else if (a === '--') {
      o.command = argv.slice(i + 1);
      break;
    } else throw new Error(`unknown option ${a}`);
  }
  if (!o.command || !o.command.length || !o.url) {
    throw new Error('usage: watch.js [--inspect] [--url URL] -- COMMAND [ARGS...]');
  }
  return o;
}

const say = (line) => process.stdout.write(`${line}\n`);

// A fault is said once, however many ways it is seen (the check before the
// start, the web view's own load), until a page loads well again.
const faultsSaid = new Set();
function sayFault(text) {
  if (faultsSaid.has(text)) return;
  faultsSaid.add(text);
  say(`dev: ${text}`);
}

// "text/html; charset=utf-8" -> "text/html"
const essence = (type) => (type || '').split(';')[0].trim().toLowerCase();

// What is wrong with an answer for the page, or null.
function answerFault(url, status, type) {
  if (status >= 400) return `${url} answered ${status}: the capsule shows an error page or nothing`;
  if (essence(type) !== 'text/html') {
    return `${url} is served as ${essence(type) || 'no content type'}, not text/html: the web view does not ` +
      'show it as a page (the capsule stays blank)';
  }
  return null;
}

// Asks the server for the page as the web view will: a fault found here is
// said before the application starts.
async function checkPage(url) {
  try {
    const response = await fetch(url, { redirect: 'follow' });
    await response.body?.cancel();
    return answerFault(url, response.status, response.headers.get('content-type'));
  } catch (error) {
    const cause = error.cause?.code || error.cause?.message || error.message;
    return `nothing answers at ${url} (${cause}): the capsule stays blank`;
  }
}

// "source:line:column" of a message or of its first frame with a source.
function where(message) {
  const frames = message.stackTrace?.callFrames || message.stackTrace || [];
  const frame = Array.isArray(frames) ? frames.find((f) => f.url) : null;
  const url = message.url || frame?.url;
  if (!url) return '';
  const line = message.url ? message.line : frame?.lineNumber;
  const column = message.url ? message.column : frame?.columnNumber;
  return ` (${url}${line ? `:${line}` : ''}${line && column ? `:${column}` : ''})`;
}

// One console message as a terminal line. An uncaught exception comes as an
// error message of the javascript source.
// The arguments of a console call, as the console would show them; the
// message's text is its first argument only.
function argumentText(message) {
  if (!Array.isArray(message.parameters) || !message.parameters.length) return message.text ?? '';
  return message.parameters
    .map((p) => (p.type === 'string' ? p.value : p.description ?? (p.value === undefined ? p.type : String(p.value))))
    .join(' ');
}

function consoleLine(message) {
  const text = message.source === 'console-api' ? argumentText(message) : message.text ?? '';
  if (message.source === 'javascript' && message.level === 'error') return `page: uncaught ${text}${where(message)}`;
  if (message.source === 'network') return `page: network ${message.level}: ${text}${where(message)}`;
  const kind = message.type && message.type !== 'log' ? message.type : message.level;
  return `page: console.${kind === 'warning' ? 'warn' : kind}: ${text}${where(message)}`;
}

// Watches one inspector session until it closes. With `inspect` (an
// address) the session is also served there to a browser.
async function watchPage(address, url, child, exited, inspect) {
  const documents = new Map();
  let last = null;
  // Domains are enabled on every page target as it comes: a navigation to
  // another web process makes a new one. Targets announced while connecting
  // wait for the session. Enabling the console hands over the messages
  // logged so far.
  const pending = [];
  let session = null;
  const enable = async (targetId) => {
    if (!session) return pending.push(targetId);
    for (const domain of ['Console', 'Network']) {
      await session.call(`${domain}.enable`, {}, { targetId, timeoutMs: 20000 }).catch(() => {});
    }
  };
  const slow = setTimeout(() => say(`dev: the inspector at ${address} has not listed the page yet; still waiting`), 30000);
  exited.then(() => clearTimeout(slow));
  session = await connect(address, {
    keepEvents: false,
    timeoutMs: 120000,
    givenUp: () => child.exitCode !== null || child.signalCode !== null,
    onTarget: (targetId) => enable(targetId),
    onEvent: (event) => {
      const p = event.params || {};
      if (event.method === 'Console.messageAdded') {
        last = consoleLine(p.message);
        say(last);
      } else if (event.method === 'Console.messageRepeatCountUpdated' && last) {
        say(`${last} (again: ${p.count} times)`);
      } else if (event.method === 'Network.requestWillBeSent' && p.type === 'Document') {
        documents.set(p.requestId, p.request.url);
      } else if (event.method === 'Network.responseReceived' && p.type === 'Document') {
        const fault = answerFault(p.response.url, p.response.status, p.response.mimeType);
        if (fault) sayFault(fault);
        else faultsSaid.clear();
      } else if (event.method === 'Network.loadingFailed' && documents.has(p.requestId)) {
        if (!p.canceled) sayFault(`${documents.get(p.requestId)} could not be loaded: ${p.errorText}`);
        documents.delete(p.requestId);
      } else if (event.method === 'Network.loadingFinished') {
        documents.delete(p.requestId);
      }
    },
  });
  clearTimeout(slow);
  if (!session) return;
  for (const targetId of pending.splice(0)) await enable(targetId);
  if (inspect) {
    const server = await serveInspector(inspect, address, session);
    exited.then(() => server.close());
    say(`dev: WebKit's inspector: http://${inspect}/ (open it in a browser and pick the page; ` +
      'the page still shows here)');
  }
  // What the web view shows once the first load has settled (or after ten
  // seconds): another address than the page's means the page never loaded.
  const atPage = (href) => href === url || href.startsWith(`${url}?`) || href.startsWith(`${url}#`);
  let shown = null;
  for (const deadline = Date.now() + 10000; Date.now() < deadline; await sleep(250)) {
    shown = await session.call('Runtime.evaluate', {
      expression: 'JSON.stringify({ href: location.href, type: document.contentType, state: document.readyState })',
      returnByValue: true,
    }, { timeoutMs: 5000 }).then((r) => JSON.parse(r.result.value), () => null);
    if (shown && atPage(shown.href) && shown.state === 'complete') break;
  }
  if (shown && !atPage(shown.href)) {
    sayFault(`the web view shows ${shown.href}, not ${url}: the page did not load`);
  } else if (shown && essence(shown.type) !== 'text/html') {
    sayFault(`the page is a ${shown.type} document, not text/html`);
  }
  await Promise.race([session.closed, exited]);
  session.close();
}

async function main() {
  const o = options(process.argv.slice(2));
  // WebKit's own inspector server, for the watcher alone; a browser gets
  // inspector_proxy.js, on 9222 when it is free.
  const address = await inspectorAddress(0);
  const inspect = o.inspect ? await inspectorAddress(9222) : null;
  const fault = await checkPage(o.url);
  if (fault) sayFault(fault);
  const [command, ...args] = o.command;
  const child = spawn(command, args, {
    env: { ...process.env, WEBKIT_INSPECTOR_HTTP_SERVER: address },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  child.on('error', (error) => say(`dev: cannot start ${command}: ${error.message}`));
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => child.kill(signal));
  const watching = watchPage(address, o.url, child, exited, inspect).catch((error) => say(`dev: not watching the page: ${error.message}`));
  const { code, signal } = await exited;
  await Promise.race([watching, new Promise((r) => setTimeout(r, 500))]);
  process.exit(code ?? (signal ? 128 : 1));
}

main().catch((error) => {
  process.stderr.write(`dev: ${error.message}\n`);
  process.exit(2);
});
