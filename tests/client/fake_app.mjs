// A stand-in for the application behind the real page scripts: it answers the
// `ipc` scheme from a table of commands and talks back to the page with the
// same scripts the shell evaluates (callbacks, channel messages, listen and
// emit scripts). The client under test runs in node's realm and finds the
// page's bridge globals on globalThis, as it finds them on window in a page.
import assert from 'node:assert/strict';
import { brand, createPage, ipcResponse, settle } from '../page/harness.mjs';

const REGISTRY = '__internal_unstable_listeners_object_id__';
const DISPATCH = '__internal_unstable_listeners_function_id__';
const CHANNEL_DIRECT_LIMIT = 8192;

// A command that fails answers the page with this text.
export class ShellError extends Error {}

// A checker for assert.rejects: the client's ShellError with exactly this
// message (and this kind, when given).
export function failedWith(message, kind) {
  return (reason) => {
    assert.equal(reason.constructor.name, 'ShellError');
    assert.ok(reason instanceof Error);
    assert.equal(reason.name, 'ShellError');
    assert.equal(reason.message, message);
    if (kind) assert.equal(reason.kind, kind);
    return true;
  };
}

export function createApp(commands = {}) {
  const app = { calls: [], listeners: [], parked: new Map(), nextListener: 0, nextData: 0 };
  const answer = async (request) => {
    const cmd = decodeURIComponent(request.url.slice('ipc://localhost/'.length));
    const body = typeof request.body === 'string' ? JSON.parse(request.body) : request.body;
    const headers = request.headers;
    app.calls.push({ cmd, args: body, headers });
    try {
      const handler = app.commands[cmd];
      if (!handler) throw new ShellError(`Command ${cmd} not found`);
      const value = await handler(body, { headers });
      return ipcResponse({ body: JSON.stringify(value ?? null) });
    } catch (error) {
      if (!(error instanceof ShellError)) throw error;
      return ipcResponse({ kind: 'error', body: JSON.stringify(error.message) });
    }
  };
  app.page = createPage({ answer });
  app.commands = { ...builtins(app), ...commands };
  attach(app.page.window);
  app.eval = (script) => app.page.window.eval(script);
  app.callsOf = (cmd) => app.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  app.channelMessage = (channel, json, index) => sendOnChannel(app, channel, json, index);
  app.channelEnd = (channel, count) =>
    app.eval(`window.${brand.kInternals}.runCallback(${channel}, { end: true, index: ${count} })`);
  app.emit = (event, payload, filter = () => true) => emitToPage(app, event, payload, filter);
  app.dispatch = (event, payload, ids) => dispatchInPage(app, event, payload, ids);
  return app;
}

// The bridge globals of `window` become the globals the client reads.
export function attach(window) {
  for (const name of [brand.kPresenceFlag, brand.kInternals, brand.kEventPluginInternals]) {
    Object.defineProperty(globalThis, name, { value: window[name], configurable: true, writable: true });
  }
}

export function detach() {
  for (const name of [brand.kPresenceFlag, brand.kInternals, brand.kEventPluginInternals]) {
    delete globalThis[name];
  }
}

export function channelId(text) {
  const match = /^__CHANNEL__:(\d+)$/.exec(text);
  if (!match) throw new Error(`not a channel: ${text}`);
  return Number(match[1]);
}

// A short JSON message goes into the script; a longer one is parked and the
// page fetches it, as the shell does.
function sendOnChannel(app, channel, json, index) {
  const runCallback = `window.${brand.kInternals}.runCallback`;
  if (json.length < CHANNEL_DIRECT_LIMIT) {
    app.eval(`${runCallback}(${channel}, { message: ${json}, index: ${index} })`);
    return;
  }
  const data = app.nextData++;
  app.parked.set(data, json);
  app.eval(`window.${brand.kInternals}.fetchChannelMessage(` +
    `${JSON.stringify({ channel, data, index, origin: app.page.window.origin })})`);
}

function emitToPage(app, event, payload, filter) {
  const ids = app.listeners.filter((l) => l.event === event && filter(l.target)).map((l) => l.id);
  if (!app.listeners.some((l) => l.event === event)) return;
  dispatchInPage(app, event, payload, ids);
}

// The emit script itself, for the listener ids given.
function dispatchInPage(app, event, payload, ids) {
  app.eval(`(function () { const fn = window['${DISPATCH}']; ` +
    `fn && fn({event: '${event}', payload: ${JSON.stringify(payload ?? null)}}, ${JSON.stringify(ids)}, ` +
    `${JSON.stringify(app.page.window.origin)}) })()`);
}

function builtins(app) {
  return {
    [brand.kChannelFetchCommand]: (_args, { headers }) => {
      const data = Number(headers.get(brand.kChannelIdHeader));
      if (!app.parked.has(data)) throw new ShellError('data not found');
      const json = app.parked.get(data);
      app.parked.delete(data);
      return JSON.parse(json);
    },
    'plugin:event|listen': ({ event, target, handler }) => {
      if (!/^[\p{L}\p{N}\-/:_]*$/u.test(event)) {
        throw new ShellError('invalid args `event` for command `listen`: Event name must include ' +
          'only alphanumeric characters, `-`, `/`, `:` and `_`.');
      }
      const id = app.nextListener++;
      app.eval(`(function () {
        if (window['${REGISTRY}'] === undefined) {
          Object.defineProperty(window, '${REGISTRY}', { value: Object.create(null) });
        }
        const listeners = window['${REGISTRY}'];
        if (listeners['${event}'] === undefined) {
          Object.defineProperty(listeners, '${event}', { value: Object.create(null) });
        }
        Object.defineProperty(listeners['${event}'], '${id}', {
          value: { target: ${JSON.stringify(target)}, handlerId: ${handler} },
          configurable: true,
        });
      })()`);
      app.listeners.push({ event, target, id });
      return id;
    },
    'plugin:event|unlisten': ({ event, eventId }) => {
      app.listeners = app.listeners.filter((l) => !(l.event === event && l.id === eventId));
      return null;
    },
  };
}

export { brand, settle };
