// What the application says about itself.
import { VERSION_COMMAND } from './brand.js';
import { invoke } from './core.js';

export const getName = () => invoke('plugin:app|name');
export const getVersion = () => invoke('plugin:app|version');
export const getIdentifier = () => invoke('plugin:app|identifier');
/** How the running program was packaged: "deb", "rpm", "appimage", "msi", "nsis" or "app". */
export const getBundleType = () => invoke('plugin:app|bundle_type');
/** The version of the window shell. */
export const getShellVersion = () => invoke(`plugin:app|${VERSION_COMMAND}`);
