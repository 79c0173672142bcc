// The demo capsule page. In the application it talks to the shell through
// the client library; opened in a plain browser it still lays out and
// expands, so it can be worked on there too.
import {
  Menu,
  MenuItem,
  PredefinedMenuItem,
  getCurrentWindow,
  getName,
  getVersion,
  isVireo,
  path,
  resizeCapsule,
} from '/client/index.js';

const body = document.body;
const status = document.getElementById('status');
const mic = document.getElementById('mic');
const expand = document.getElementById('expand');
const meter = document.getElementById('meter');
const meterBars = [...meter.querySelectorAll('i')];
const transcript = document.getElementById('transcript');
const about = document.getElementById('about');
const documentsButton = document.getElementById('documents');
const notice = document.getElementById('notice');

const inShell = isVireo();
const STRIP_HEIGHT = 84;

function say(text) {
  notice.textContent = text;
  notice.hidden = !text;
}

// Failures from the shell arrive as texts; anything else is shown as it is.
const reasonText = (reason) => (typeof reason === 'string' ? reason : String(reason?.message ?? reason));

// ---- layout: follows the window's real size, whoever changed it ----------

function layOut(logicalHeight) {
  const expanded = logicalHeight > STRIP_HEIGHT + 40;
  body.classList.toggle('expanded', expanded);
  body.classList.toggle('collapsed', !expanded);
  expand.setAttribute('aria-expanded', String(expanded));
  const label = expanded ? 'Hide transcript' : 'Show transcript';
  expand.setAttribute('aria-label', label);
  expand.title = label;
}

layOut(window.innerHeight);
// The shell's resize event carries the new size in device pixels; the page's
// own resize event covers a shell that does not send it.
window.addEventListener('resize', () => layOut(window.innerHeight));
if (inShell) {
  getCurrentWindow()
    .onResized(({ payload }) => layOut(payload.height / (window.devicePixelRatio || 1)))
    .catch(() => {});
}

async function setExpanded(expanded) {
  if (!inShell) {
    // A browser window cannot be resized by the page; show the state anyway.
    layOut(expanded ? 360 : STRIP_HEIGHT);
    return;
  }
  try {
    await resizeCapsule(expanded);
  } catch (reason) {
    say(`Could not resize the capsule: ${reasonText(reason)}`);
  }
}

const isExpanded = () => body.classList.contains('expanded');
expand.addEventListener('click', () => setExpanded(!isExpanded()));

// ---- microphone and level meter -------------------------------------------

let stream = null;
let audio = null;
let frame = 0;
let startedAt = 0;

function clock(ms) {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// The meter's value for assistive technology, in percent; set only when it
// changes, since it is redrawn every frame.
function showLevel(level) {
  const percent = String(Math.round(level * 100));
  if (meter.getAttribute('aria-valuenow') !== percent) meter.setAttribute('aria-valuenow', percent);
}

function drawLevel(analyser, samples) {
  analyser.getFloatTimeDomainData(samples);
  let sum = 0;
  for (const v of samples) sum += v * v;
  const rms = Math.sqrt(sum / samples.length);
  // Speech sits around -40..-10 dBFS; map that onto the bar heights.
  const level = Math.min(1, Math.max(0, (20 * Math.log10(rms + 1e-9) + 55) / 45));
  showLevel(level);
  const middle = (meterBars.length - 1) / 2;
  meterBars.forEach((bar, i) => {
    const shape = 1 - Math.abs(i - middle) / (middle + 1);
    bar.style.height = `${4 + Math.round(24 * level * (0.45 + 0.55 * shape))}px`;
  });
  status.textContent = clock(performance.now() - startedAt);
  frame = requestAnimationFrame(() => drawLevel(analyser, samples));
}

function resetMeter() {
  cancelAnimationFrame(frame);
  for (const bar of meterBars) bar.style.height = '';
  showLevel(0);
}

async function startListening() {
  status.textContent = 'Starting…';
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (reason) {
    stream = null;
    status.textContent = 'No microphone';
    say(`The microphone is not available: ${reasonText(reason.name || reason)}`);
    return;
  }
  audio = new AudioContext();
  const analyser = audio.createAnalyser();
  analyser.fftSize = 1024;
  audio.createMediaStreamSource(stream).connect(analyser);
  startedAt = performance.now();
  body.classList.add('listening');
  mic.setAttribute('aria-pressed', 'true');
  mic.setAttribute('aria-label', 'Stop listening');
  mic.title = 'Stop listening';
  say('');
  drawLevel(analyser, new Float32Array(analyser.fftSize));
}

function stopListening() {
  const took = performance.now() - startedAt;
  resetMeter();
  for (const track of stream?.getTracks() ?? []) track.stop();
  audio?.close();
  stream = null;
  audio = null;
  body.classList.remove('listening');
  mic.setAttribute('aria-pressed', 'false');
  mic.setAttribute('aria-label', 'Start listening');
  mic.title = 'Start listening';
  status.textContent = 'Ready';
  const line = document.createElement('p');
  const time = document.createElement('span');
  time.className = 'time';
  time.textContent = new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  line.append(time, `Listened for ${clock(took)}.`);
  transcript.append(line);
}

mic.addEventListener('click', () => (stream ? stopListening() : startListening()));

// ---- application details and the documents folder -------------------------

if (inShell) {
  Promise.all([getName(), getVersion()])
    .then(([name, version]) => {
      about.textContent = `${name} ${version}`;
    })
    .catch(() => {
      about.textContent = 'Murmurlet';
    });
}

async function showDocuments() {
  if (!inShell) {
    say('The documents folder is known only inside the app.');
    return;
  }
  try {
    say(`Documents: ${await path.documentDir()}`);
  } catch (reason) {
    say(`No documents folder: ${reasonText(reason)}`);
  }
}
documentsButton.addEventListener('click', showDocuments);

// ---- context menu ----------------------------------------------------------
// Built once with the shell's menu commands. Where they are missing or fail,
// the page keeps the web view's own context menu.

async function copyTranscript() {
  const text = transcript.innerText.trim();
  if (!text) return say('Nothing to copy yet.');
  try {
    await navigator.clipboard.writeText(text);
    say('Transcript copied.');
  } catch {
    say('Copying is not allowed here.');
  }
}

let contextMenu = null;
async function buildContextMenu() {
  const items = [
    await MenuItem.new({ id: 'toggle', text: 'Expand', action: () => setExpanded(!isExpanded()) }),
    await PredefinedMenuItem.new({ item: 'Separator' }),
    await MenuItem.new({ id: 'copy', text: 'Copy transcript', action: copyTranscript }),
    await MenuItem.new({
      id: 'clear',
      text: 'Clear transcript',
      action: () => {
        transcript.replaceChildren();
        say('');
      },
    }),
    await PredefinedMenuItem.new({ item: 'Separator' }),
    await MenuItem.new({ id: 'documents', text: 'Show documents folder', action: showDocuments }),
  ];
  const menu = await Menu.new({ items });
  return { menu, toggle: items[0] };
}

if (inShell) {
  buildContextMenu()
    .then((built) => {
      contextMenu = built;
    })
    .catch(() => {
      contextMenu = null;
    });
}

document.addEventListener('contextmenu', (event) => {
  if (!contextMenu || event.target.closest('.transcript')) return;
  event.preventDefault();
  const { menu, toggle } = contextMenu;
  toggle
    .setText(isExpanded() ? 'Collapse' : 'Expand')
    .catch(() => {})
    .then(() => menu.popup())
    .catch((reason) => say(`The menu could not open: ${reasonText(reason)}`));
});
