import { invoke } from '../core.ts';
import { asBytes } from './bytes.ts';

// Whole files on paths that the application's file-system scope admits (and paths the
// user picked in a dialog). Bytes travel as binary bodies, not as JSON.

export interface WriteFileOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
  mode: number;
  uid: number;
  gid: number;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export async function readFile(path: string): Promise<Uint8Array> {
  return asBytes(await invoke('plugin:fs|read_file', { path }));
}

export async function readTextFile(path: string): Promise<string> {
  return new TextDecoder().decode(asBytes(await invoke('plugin:fs|read_text_file', { path })));
}

// Creates or replaces the file with exactly these bytes.
export function writeFile(path: string, data: Uint8Array | ArrayBuffer, options: WriteFileOptions = {}): Promise<void> {
  return invoke('plugin:fs|write_file', { path, options }, { body: data });
}

// The text as UTF-8, with no byte-order mark and no line end added.
export function writeTextFile(path: string, text: string, options: WriteFileOptions = {}): Promise<void> {
  return invoke('plugin:fs|write_text_file', { path, options }, { body: new TextEncoder().encode(text) });
}

export function exists(path: string): Promise<boolean> {
  return invoke('plugin:fs|exists', { path });
}

export function stat(path: string): Promise<FileInfo> {
  return invoke('plugin:fs|stat', { path });
}

// Describes a symbolic link itself rather than what it points to.
export function lstat(path: string): Promise<FileInfo> {
  return invoke('plugin:fs|lstat', { path });
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke('plugin:fs|mkdir', { path, options });
}

export function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke('plugin:fs|remove', { path, options });
}

export function rename(oldPath: string, newPath: string): Promise<void> {
  return invoke('plugin:fs|rename', { oldPath, newPath });
}

export function copyFile(fromPath: string, toPath: string): Promise<void> {
  return invoke('plugin:fs|copy_file', { fromPath, toPath });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke('plugin:fs|read_dir', { path });
}

// Creates the file empty, or empties it when it exists.
export function create(path: string): Promise<void> {
  return invoke('plugin:fs|create', { path });
}

export function truncate(path: string, len = 0): Promise<void> {
  return invoke('plugin:fs|truncate', { path, len });
}
