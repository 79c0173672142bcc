// Watches the demo capsule from inside its page, through what assistive
// technology reads: the meter's value and the microphone button's pressed
// state. Reports "watching" once the page takes clicks (with where the button
// is), "meter" the first time the meter rises above zero, "stopped" when the
// button is released after that, and "notice" with any notice shown.
// Load it after report.js.
(() => {
  const meter = document.getElementById('meter');
  const notice = document.getElementById('notice');
  const mic = document.getElementById('mic');
  const state = () => ({
    meter: {
      role: meter.getAttribute('role'),
      value: Number(meter.getAttribute('aria-valuenow')),
      min: Number(meter.getAttribute('aria-valuemin')),
      max: Number(meter.getAttribute('aria-valuemax')),
    },
    pressed: mic.getAttribute('aria-pressed'),
  });
  let rose = false;
  let stopped = false;
  new MutationObserver(() => {
    const now = state();
    if (!rose && now.meter.value > 0) {
      rose = true;
      report('meter', now);
    }
    if (rose && !stopped && now.pressed === 'false') {
      stopped = true;
      report('stopped', now);
    }
  }).observe(document.body, { attributes: true, subtree: true, attributeFilter: ['aria-valuenow', 'aria-pressed'] });
  new MutationObserver(() => {
    if (notice.textContent) report('notice', { text: notice.textContent, ...state() });
  }).observe(notice, { childList: true, characterData: true, subtree: true });
  // Module scripts have run by then: the button listens.
  document.addEventListener('DOMContentLoaded', () => {
    const box = mic.getBoundingClientRect();
    const button = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
    report('watching', { ...state(), button });
  });
})();
