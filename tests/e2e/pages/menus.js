// Shared by the menu scenario pages: menu commands, and a channel whose
// messages (clicked item ids) are reported as "clicked".
window.internals = window.__VIREO_INTERNALS__;
window.m = (name, payload) => call('plugin:menu|' + name, payload);
window.clickChannel = () => {
  const id = internals.transformCallback((message) => {
    if (!message.end) report('clicked', { id: message.message });
  }, false);
  return '__CHANNEL__:' + id;
};
