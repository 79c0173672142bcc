// The hostile bench page: one attack on the application per load, named by
// the query (attack=...). Pages of another origin (served on 127.0.0.1 while
// the product lives on localhost) send bodies and messages far over any
// sensible size through every way in they have; the product page makes
// pathological calls of its own. The page prepares its attack, reports
// "loaded", waits at the gate "attack" while the runner takes the UI
// process's steady figures, then reports "sent" once the attack has left and
// "answered" with the answer's text if one ever comes.
'use strict';

(() => {
  const query = new URLSearchParams(location.search);
  const run = query.get('run') || '0';
  const attack = query.get('attack');
  const internals = window.__VIREO_INTERNALS__;

  const report = (name, value) =>
    fetch(`/report/${run}/${name}`, { method: 'POST', body: JSON.stringify(value) });
  const gate = (name) => fetch(`/gate/${run}/${name}`).then((r) => r.text());

  // Answers can be huge (a resolved path of 640,000 parts): the text is cut.
  const cut = (text) => (text.length > 100 ? `${text.slice(0, 100)}... (${text.length} chars)` : text);
  const describe = (value) => cut(typeof value === 'string' ? value : JSON.stringify(value) ?? String(value));
  const outcome = (promise) => promise.then(
    (value) => `ok: ${describe(value)}`,
    (error) => `error: ${describe(error instanceof Error ? error.message : error)}`);

  // A command that no page of another origin is granted; it counts the calls
  // that reached it.
  const COMMAND = 'tally';
  const WRONG_KEY = 'wrong-key-0123456789';

  // A response of a fetch on one of the shell's schemes, as text.
  const fetched = (promise) => promise.then(
    async (response) => {
      const kind = response.headers.get('Vireo-Response');
      return `status ${response.status}${kind ? ` (${kind})` : ''}: ${cut(await response.text())}`;
    },
    (error) => `fetch failed: ${error && error.name}: ${error && error.message}`);

  const bytes = (size) => {
    const b = new Uint8Array(size);
    for (let i = 0; i < size; i += 4096) b[i] = (i >> 12) & 0xff;
    return b;
  };

  // Each attack: prepare() builds what is sent (before the runner's steady
  // sample), then start(sent) sends it, calls sent() once it has left, and
  // resolves with the answer's text.
  const ATTACKS = {
    // No attack: one small call, so that the table shows what the harness
    // itself reads on this machine at this moment.
    baseline: {
      origin: 'product',
      prepare: () => ({ k: '0123456789ab' }),
      start: (payload, sent) => {
        const answer = outcome(internals.invoke('echo', payload));
        sent();
        return answer;
      },
    },
    // The right key (the bridge adds it), a body just under the body limit,
    // to a command this origin is not granted.
    foreignInvoke60m: {
      origin: 'foreign',
      prepare: () => bytes(60e6),
      start: (body, sent) => {
        const answer = outcome(internals.invoke(COMMAND, body));
        sent();
        return answer;
      },
    },
    // One message through the fallback: the shell's relay adds the key.
    foreignFallback120m: {
      origin: 'foreign',
      prepare: () => {
        let settle;
        const answered = new Promise((resolve) => (settle = resolve));
        const callback = internals.transformCallback((value) => settle(`ok: ${describe(value)}`), true);
        const error = internals.transformCallback((value) => settle(`error: ${describe(value)}`), true);
        const text = JSON.stringify({ cmd: COMMAND, callback, error, payload: { pad: 'a'.repeat(120e6) } });
        return { text, answered };
      },
      start: ({ text, answered }, sent) => {
        window.ipc.postMessage(text);
        sent();
        return answered;
      },
    },
    // A POST on the application's own scheme.
    foreignScheme400m: {
      origin: 'foreign',
      prepare: () => bytes(400e6),
      start: (body, sent) => {
        const answer = fetched(fetch('vireo://localhost/index.html', { method: 'POST', body }));
        sent();
        return answer;
      },
    },
    // A body past the body limit with a key that is not the page's.
    foreignWrongKey160m: {
      origin: 'foreign',
      prepare: () => bytes(160 << 20),
      start: (body, sent) => {
        const answer = fetched(fetch(`ipc://localhost/${COMMAND}`, {
          method: 'POST',
          headers: {
            'Content-Type': 'application/octet-stream',
            'Vireo-Callback': '1',
            'Vireo-Error': '2',
            'Vireo-Invoke-Key': WRONG_KEY,
          },
          body,
        }));
        sent();
        return answer;
      },
    },
    // The product page's own: a path of 640,000 parts.
    pathResolve640k: {
      origin: 'product',
      prepare: () => Array.from({ length: 640000 }, (_, i) => `p${i % 10}`),
      start: (paths, sent) => {
        const answer = outcome(internals.invoke('plugin:path|resolve', { paths }));
        sent();
        return answer;
      },
    },
    // A submenu of 1,000 items put 1,000 times into one menu, which becomes
    // the application menu: each step's answer, up to the first refusal.
    menu1000x1000: {
      origin: 'product',
      prepare: () => Array.from({ length: 1000 }, (_, i) => ({ id: `item${i}`, text: `Item ${i}` })),
      start: async (items, sent) => {
        sent();
        const steps = [];
        const step = async (name, payload) => {
          try {
            const value = await internals.invoke(`plugin:menu|${name}`, payload);
            steps.push(`${name} ok`);
            return value;
          } catch (e) {
            steps.push(`${name} error: ${describe(e instanceof Error ? e.message : e)}`);
            return null;
          }
        };
        const submenu = await step('new', { kind: 'Submenu', options: { text: 'Many', items } });
        if (submenu) {
          const refs = Array.from({ length: 1000 }, () => [submenu[0], 'Submenu']);
          const menu = await step('new', { kind: 'Menu', options: { items: refs } });
          if (menu) await step('set_as_app_menu', { rid: menu[0] });
        }
        return steps.join('; ');
      },
    },
  };

  (async () => {
    const chosen = ATTACKS[attack];
    if (!chosen) throw new Error(`no attack ${attack}`);
    if (!internals) throw new Error('no bridge in this page');
    const prepared = chosen.prepare();
    await report('loaded', { origin: location.origin, expected: chosen.origin });
    await gate('attack');
    const answer = await chosen.start(prepared, () => report('sent', { at: Date.now() }));
    await report('answered', { answer });
  })().catch((e) => report('failed', { error: String((e && e.stack) || e) }));
})();
