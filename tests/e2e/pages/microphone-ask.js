// Asks for the default microphone and reports, under `name`, the document's
// origin and address, what it was given (the number of audio tracks, or the
// name of the failure) and then the labels of the microphones it can list.
window.askMicrophone = async (name) => {
  let outcome;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    outcome = { tracks: stream.getAudioTracks().length };
    stream.getTracks().forEach((t) => t.stop());
  } catch (error) {
    outcome = { error: error.name };
  }
  const devices = await navigator.mediaDevices.enumerateDevices();
  const labels = devices.filter((d) => d.kind === 'audioinput').map((d) => d.label);
  await report(name, { origin: self.origin, href: location.href, ...outcome, labels });
};
