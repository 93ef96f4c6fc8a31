import { invoke } from './core.ts';

// The base folders, with the numbers the native path service expects.
export enum BaseDirectory {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
}

export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory, path: path ?? null });
}

export const downloadDir = (): Promise<string> => resolveDirectory(BaseDirectory.Download);
export const documentDir = (): Promise<string> => resolveDirectory(BaseDirectory.Document);
export const desktopDir = (): Promise<string> => resolveDirectory(BaseDirectory.Desktop);
export const pictureDir = (): Promise<string> => resolveDirectory(BaseDirectory.Picture);
export const homeDir = (): Promise<string> => resolveDirectory(BaseDirectory.Home);
export const tempDir = (): Promise<string> => resolveDirectory(BaseDirectory.Temp);
export const appDataDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppData);
export const appConfigDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppConfig);
export const appCacheDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppCache);
export const appLogDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppLog);

export function join(...paths: string[]): Promise<string> {
  return invoke('plugin:path|join', { paths });
}
export function resolve(...paths: string[]): Promise<string> {
  return invoke('plugin:path|resolve', { paths });
}
export function normalize(path: string): Promise<string> {
  return invoke('plugin:path|normalize', { path });
}
export function dirname(path: string): Promise<string> {
  return invoke('plugin:path|dirname', { path });
}
export function basename(path: string, ext?: string): Promise<string> {
  return invoke('plugin:path|basename', { path, ext: ext ?? null });
}
export function extname(path: string): Promise<string> {
  return invoke('plugin:path|extname', { path });
}
export function isAbsolute(path: string): Promise<boolean> {
  return invoke('plugin:path|is_absolute', { path });
}
