// Loaded by dev-watch.html: a warning from a file of its own.
console.warn('a warning from dev-watch.js');
