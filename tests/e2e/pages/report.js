// Scenario pages send what they saw to the harness.
window.report = (name, value) =>
  fetch('/report/' + encodeURIComponent(name), { method: 'POST', body: JSON.stringify(value) });
// Resolves once the test has called release(name) on the server.
window.waitFor = (name) => fetch('/wait/' + encodeURIComponent(name));
