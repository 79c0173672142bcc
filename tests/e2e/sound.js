// A private PulseAudio server for one test: its socket, state and cookie live
// in a temporary directory, it loads no configuration of the machine, and its
// default source is a steady sine wave, a microphone a test can recognise by
// its pitch. Nothing outside the directory changes.
'use strict';

const { spawn } = require('node:child_process');
const { once } = require('node:events');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The microphone's description, which is the label a page sees on its track.
const describe = (frequency) => `Tone-${frequency}-Hz`;

// What a client needs to use the server at `address` and no other: the
// server named outright, no spawning of one, and a runtime directory of its
// own, where no PipeWire or session server of the machine's is found either.
function clientEnv(dir, address) {
  const config = path.join(dir, 'client.conf');
  fs.writeFileSync(config, 'autospawn = no\n');
  const runtime = path.join(dir, 'client-runtime');
  fs.mkdirSync(runtime, { mode: 0o700 });
  return { PULSE_SERVER: address, PULSE_CLIENTCONFIG: config, XDG_RUNTIME_DIR: runtime };
}

// True once `pactl` hears from the server that its script has run. A client
// may write a cookie in its home: it gets the server's.
async function ready(env, home) {
  if (!fs.existsSync(env.PULSE_SERVER.slice('unix:'.length))) return false;
  const pactl = spawn('pactl', ['get-default-source'], {
    env: { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), ...env },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const timer = setTimeout(() => pactl.kill('SIGKILL'), 5000);
  let out = '';
  pactl.stdout.on('data', (d) => (out += d));
  const [code] = await once(pactl, 'exit');
  clearTimeout(timer);
  return code === 0 && out.trim() === 'mic';
}

// Resolves once the server has set up its devices and takes connections; rejects
// with what it said if it exits first or takes longer than `timeoutMs`.
//
// The tone plays into a null sink and the microphone is a remap of that sink's
// monitor: WebKitGTK offers no monitor source to a page, and PulseAudio's own
// sine source delivers its sound in blocks of seconds, of which a live capture
// keeps little. A second null sink is the default output, so that
// nothing a page plays reaches the microphone.
async function startSoundServer({ frequency = 1234, timeoutMs = 20000 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-sound-'));
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  fs.mkdirSync(path.join(dir, 'runtime'), { mode: 0o700 });
  const socket = path.join(dir, 'native');
  const script = path.join(dir, 'default.pa');
  fs.writeFileSync(script, [
    `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    'load-module module-null-sink sink_name=speakers',
    'load-module module-null-sink sink_name=room',
    `load-module module-sine sink=room frequency=${frequency}`,
    `load-module module-remap-source master=room.monitor source_name=mic source_properties=device.description=${describe(frequency)}`,
    'set-default-sink speakers',
    'set-default-source mic',
    '',
  ].join('\n'));
  // The server dies with the test process, however that ends.
  const server = spawn('setpriv', [
    '--pdeathsig', 'KILL', '--', 'pulseaudio', '--daemonize=no', '-n', '-F', script,
    '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
  ], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      XDG_RUNTIME_DIR: path.join(dir, 'runtime'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_STATE_HOME: path.join(home, 'state'),
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  server.stderr.on('data', (d) => (said += d));
  const exited = once(server, 'exit');
  const running = () => server.exitCode === null && server.signalCode === null;

  const stop = async () => {
    if (running()) {
      server.kill('SIGTERM');
      const timer = setTimeout(() => server.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };

  const env = clientEnv(dir, `unix:${socket}`);
  const deadline = Date.now() + timeoutMs;
  while (!(await ready(env, home))) {
    if (!running() || Date.now() > deadline) {
      await stop();
      throw new Error(`the sound server did not start: ${said.trim() || 'no output'}`);
    }
    await sleep(100);
  }
  return {
    frequency,
    label: describe(frequency),
    env,
    get running() {
      return running();
    },
    stop,
  };
}

// The same settings naming a server that does not exist: a client finds no
// sound server at all.
function noSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'murmurlet-nosound-'));
  return {
    env: clientEnv(dir, `unix:${path.join(dir, 'none')}`),
    stop: async () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

module.exports = { startSoundServer, noSoundServer };
