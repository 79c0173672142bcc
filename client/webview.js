// The web view the page runs in.
import { INTERNALS } from './brand.js';
import { invoke } from './core.js';
import { PhysicalPosition, PhysicalSize } from './dpi.js';

export class Webview {
  constructor(label, windowLabel) {
    this.label = label;
    this.windowLabel = windowLabel;
  }

  async size() {
    const size = await invoke('plugin:webview|webview_size', { label: this.label });
    return new PhysicalSize(size.width, size.height);
  }

  async position() {
    const at = await invoke('plugin:webview|webview_position', { label: this.label });
    return new PhysicalPosition(at.x, at.y);
  }
}

export function getCurrentWebview() {
  const metadata = globalThis[INTERNALS]?.metadata;
  return new Webview(
    metadata?.currentWebview?.label ?? 'main',
    metadata?.currentWindow?.label ?? 'main',
  );
}

export async function getAllWebviews() {
  const list = await invoke('plugin:webview|get_all_webviews');
  return list.map((entry) => new Webview(entry.label, entry.window_label));
}
