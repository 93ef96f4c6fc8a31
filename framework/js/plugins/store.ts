import { invoke } from '../core.ts';

// A key-value store file, shared by every window of the application and its native side:
// a value set here is what every other window reads next. Changes reach the file only
// through `save`.
export class Store {
  private constructor(private readonly rid: number) {}

  // Opens the store file `path` in the application's data folder, or gives back the one
  // already open. `defaults` apply only when the file is first opened in this process.
  static async load(path: string, options: { defaults?: Record<string, unknown> } = {}): Promise<Store> {
    return new Store(await invoke<number>('plugin:store|load', { path, options }));
  }

  // The store of `path` when some window has already opened it, else null.
  static async get(path: string): Promise<Store | null> {
    const rid = await invoke<number | null>('plugin:store|get_store', { path });
    return rid === null ? null : new Store(rid);
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key });
    return exists ? value : undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  // True when the key was there.
  delete(key: string): Promise<boolean> {
    return invoke('plugin:store|delete', { rid: this.rid, key });
  }

  has(key: string): Promise<boolean> {
    return invoke('plugin:store|has', { rid: this.rid, key });
  }

  keys(): Promise<string[]> {
    return invoke('plugin:store|keys', { rid: this.rid });
  }

  values<T>(): Promise<T[]> {
    return invoke('plugin:store|values', { rid: this.rid });
  }

  entries<T>(): Promise<Array<[string, T]>> {
    return invoke('plugin:store|entries', { rid: this.rid });
  }

  length(): Promise<number> {
    return invoke('plugin:store|length', { rid: this.rid });
  }

  clear(): Promise<void> {
    return invoke('plugin:store|clear', { rid: this.rid });
  }

  // Back to the defaults the file was first opened with.
  reset(): Promise<void> {
    return invoke('plugin:store|reset', { rid: this.rid });
  }

  // Reads the file again, replacing what is in memory.
  reload(): Promise<void> {
    return invoke('plugin:store|reload', { rid: this.rid });
  }

  save(): Promise<void> {
    return invoke('plugin:store|save', { rid: this.rid });
  }
}
