// Drag regions. An element marked with the drag-region attribute (any value
// but "false") starts a window drag on a single left click and toggles
// maximize on a double click that is released where it was pressed. Only the
// element under the pointer counts: being inside a drag region is not enough,
// so buttons and inputs placed in one keep working.
(function () {
  'use strict';
  const ATTRIBUTE = 'data-vireo-drag-region';
  const internals = window.__VIREO_INTERNALS__;
  let doubleClickX = 0;
  let doubleClickY = 0;

  function isDragRegion(target) {
    if (!target || typeof target.getAttribute !== 'function') return false;
    const value = target.getAttribute(ATTRIBUTE);
    return value !== null && value !== 'false';
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !isDragRegion(event.target)) return;
    if (event.detail === 1) {
      event.preventDefault();
      event.stopImmediatePropagation();
      internals.invoke('plugin:window|start_dragging');
    } else if (event.detail === 2) {
      doubleClickX = event.clientX;
      doubleClickY = event.clientY;
    }
  });

  document.addEventListener('mouseup', (event) => {
    if (
      event.button === 0 &&
      event.detail === 2 &&
      event.clientX === doubleClickX &&
      event.clientY === doubleClickY &&
      isDragRegion(event.target)
    ) {
      internals.invoke('plugin:window|internal_toggle_maximize');
    }
  });
})();
