// Images held by the application: RGBA pixels, four bytes per pixel, row by row.
import { TO_IPC_KEY } from './brand.js';
import { Resource, invoke } from './core.js';

export class Image extends Resource {
  /** A new image from RGBA bytes (an array, Uint8Array or ArrayBuffer). */
  static async new(rgba, width, height) {
    const bytes = rgba instanceof ArrayBuffer ? new Uint8Array(rgba) : rgba;
    const rid = await invoke('plugin:image|new', { rgba: Array.from(bytes), width, height });
    return new Image(rid);
  }

  /** The pixels as a Uint8Array. */
  async rgba() {
    return Uint8Array.from(await invoke('plugin:image|rgba', { rid: this.rid }));
  }

  /** { width, height } in pixels. */
  size() {
    return invoke('plugin:image|size', { rid: this.rid });
  }

  // Handed to commands (menu icons, say) as its resource id.
  [TO_IPC_KEY]() {
    return this.rid;
  }
}
