// Paths, worked out by the application (so that they follow its platform).
import { INTERNALS } from './brand.js';
import { invoke } from './core.js';

/** Codes of the base directories the application knows. */
export const BaseDirectory = Object.freeze({
  Audio: 1,
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Document: 6,
  Download: 7,
  Picture: 8,
  Public: 9,
  Video: 10,
  Resource: 11,
  Temp: 12,
  AppConfig: 13,
  AppData: 14,
  AppLocalData: 15,
  AppCache: 16,
  AppLog: 17,
  Desktop: 18,
  Executable: 19,
  Font: 20,
  Home: 21,
  Runtime: 22,
  Template: 23,
});

/** The base directory named by `directory`, with `path` appended when given. */
export function resolveDirectory(directory, path) {
  return invoke('plugin:path|resolve_directory', path === undefined ? { directory } : { directory, path });
}

const dir = (code) => () => resolveDirectory(code);
export const audioDir = dir(BaseDirectory.Audio);
export const cacheDir = dir(BaseDirectory.Cache);
export const configDir = dir(BaseDirectory.Config);
export const dataDir = dir(BaseDirectory.Data);
export const localDataDir = dir(BaseDirectory.LocalData);
export const documentDir = dir(BaseDirectory.Document);
export const downloadDir = dir(BaseDirectory.Download);
export const pictureDir = dir(BaseDirectory.Picture);
export const publicDir = dir(BaseDirectory.Public);
export const videoDir = dir(BaseDirectory.Video);
export const resourceDir = dir(BaseDirectory.Resource);
export const tempDir = dir(BaseDirectory.Temp);
export const appConfigDir = dir(BaseDirectory.AppConfig);
export const appDataDir = dir(BaseDirectory.AppData);
export const appLocalDataDir = dir(BaseDirectory.AppLocalData);
export const appCacheDir = dir(BaseDirectory.AppCache);
export const appLogDir = dir(BaseDirectory.AppLog);
export const desktopDir = dir(BaseDirectory.Desktop);
export const fontDir = dir(BaseDirectory.Font);
export const homeDir = dir(BaseDirectory.Home);

/** The platform's path separator ("/"), from the bridge. */
export function sep() {
  return globalThis[INTERNALS]?.plugins?.path?.sep ?? '/';
}

/** The platform's path-list delimiter (":"), from the bridge. */
export function delimiter() {
  return globalThis[INTERNALS]?.plugins?.path?.delimiter ?? ':';
}

export const resolve = (...paths) => invoke('plugin:path|resolve', { paths });
export const normalize = (path) => invoke('plugin:path|normalize', { path });
export const join = (...paths) => invoke('plugin:path|join', { paths });
export const dirname = (path) => invoke('plugin:path|dirname', { path });
export const extname = (path) => invoke('plugin:path|extname', { path });
export const basename = (path, ext) =>
  invoke('plugin:path|basename', ext === undefined ? { path } : { path, ext });
export const isAbsolute = (path) => invoke('plugin:path|is_absolute', { path });
