// Scenario pages send what they saw to the harness.
window.report = (name, value) =>
  fetch('/report/' + encodeURIComponent(name), { method: 'POST', body: JSON.stringify(value) });
