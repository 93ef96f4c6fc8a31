import { beforeEach, describe, expect, it, vi } from 'vitest';

const fakes = vi.hoisted(() => ({
  values: new Map<string, unknown>(),
  saves: 0,
  opens: 0,
  platform: 'linux',
  dock: vi.fn<(visible: boolean) => Promise<void>>(),
}));

vi.mock('../native/store.ts', async (importActual) => ({
  ...(await importActual<typeof import('../native/store.ts')>()),
  openAuthStore: async () => {
    fakes.opens += 1;
    return {
      get: async (key: string) => fakes.values.get(key),
      set: async (key: string, value: unknown) => void fakes.values.set(key, value),
      delete: async (key: string) => fakes.values.delete(key),
      save: async () => void (fakes.saves += 1),
    };
  },
}));
vi.mock('../native/os.ts', () => ({ platform: async () => fakes.platform }));
vi.mock('../native/app.ts', () => ({ setDockVisibility: fakes.dock }));

async function load() {
  vi.resetModules();
  return import('./tray-only.ts');
}

describe('the tray-only flag', () => {
  beforeEach(() => {
    fakes.values.clear();
    fakes.saves = 0;
    fakes.opens = 0;
    fakes.dock.mockReset().mockResolvedValue(undefined);
  });

  it.each([
    ['missing', undefined, true],
    ['the text "false"', 'false', true],
    ['null', null, true],
    ['the boolean false', false, false],
    ['the boolean true', true, true],
  ])('reads %s as %s', async (_, stored, expected) => {
    const { loadTrayOnly } = await load();
    if (stored !== undefined) fakes.values.set('tray_only', stored);
    expect(await loadTrayOnly()).toBe(expected);
  });

  it('stores the flag with a save, through one store handle per window', async () => {
    const { loadTrayOnly, saveTrayOnly } = await load();
    await Promise.all([saveTrayOnly(false), loadTrayOnly()]);
    expect(fakes.values.get('tray_only')).toBe(false);
    expect(fakes.saves).toBe(1);
    expect(fakes.opens).toBe(1);
  });

  it('hides the Dock icon only where there is a Dock', async () => {
    const { applyTrayOnly } = await load();
    fakes.platform = 'macos';
    await applyTrayOnly(true);
    expect(fakes.dock).toHaveBeenCalledWith(false);
    fakes.platform = 'linux';
    await applyTrayOnly(false);
    expect(fakes.dock).toHaveBeenCalledOnce();
  });
});
