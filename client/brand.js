// Every name of the shell's brand that the page side depends on, in one place.
export const PRESENCE_FLAG = 'isVireo';
export const INTERNALS = '__VIREO_INTERNALS__';
export const EVENT_PLUGIN_INTERNALS = '__VIREO_EVENT_PLUGIN_INTERNALS__';
export const TO_IPC_KEY = '__VIREO_TO_IPC_KEY__';
export const DRAG_REGION_ATTRIBUTE = 'data-vireo-drag-region';
export const EVENT_PREFIX = 'vireo://';
export const VERSION_COMMAND = 'vireo_version';
export const ASSET_SCHEME = 'asset';
export const SHELL_NAME = 'Vireo';
