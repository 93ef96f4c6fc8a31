// The native store module with the auth store kept in `values`, for `vi.mock` of
// native/store.ts: the front end's session and device state without the bridge.
import type * as NativeStore from '../native/store.ts';

export function memoryStoreModule(original: typeof NativeStore, values: Map<string, unknown>): typeof NativeStore {
  const store = {
    get: async (key: string) => values.get(key),
    set: async (key: string, value: unknown) => void values.set(key, value),
    delete: async (key: string) => values.delete(key),
    save: async () => undefined,
  };
  return { ...original, getAuthStore: async () => store, openAuthStore: async () => store };
}
