// Zoom hotkeys, installed only for web views that ask for them. The shortcut
// modifier is the Command key on macOS and Control elsewhere.
(function () {
  'use strict';
  const internals = window.__VIREO_INTERNALS__;
  const osName = __TEMPLATE_os_name__;
  const MIN = 0.2;
  const MAX = 10;
  const STEP = 0.2;
  let level = 1;

  function zoomTo(value) {
    level = Math.min(Math.max(value, MIN), MAX);
    internals.invoke('plugin:webview|set_webview_zoom', { value: level });
  }

  window.addEventListener('keydown', (event) => {
    if (!(osName === 'macos' ? event.metaKey : event.ctrlKey)) return;
    if (event.key === '-') zoomTo(level - STEP);
    else if (event.key === '=' || event.key === '+') zoomTo(level + STEP);
    else if (event.key === '0') zoomTo(1);
  });

  window.addEventListener(
    'mousewheel',
    (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      zoomTo(event.deltaY < 0 ? level + STEP : level - STEP);
    },
    { passive: false },
  );
})();
