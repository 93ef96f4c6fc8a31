import { beforeEach, describe, expect, test, vi } from 'vitest';

const storeState = vi.hoisted(() => ({ values: new Map<string, unknown>(), saves: 0 }));

vi.mock('../native/store.ts', () => ({
  storeKeys: { installationId: 'desktop_installation_id', deviceRowId: 'desktop_device_row_id' },
  getAuthStore: async () => ({
    get: async (key: string) => storeState.values.get(key),
    set: async (key: string, value: unknown) => void storeState.values.set(key, value),
    delete: async (key: string) => storeState.values.delete(key),
    save: async () => void storeState.saves++,
  }),
}));
vi.mock('../native/commands.ts', () => ({ getDeviceInfo: vi.fn() }));
vi.mock('./transfer/keys.ts', () => ({ loadOrCreateTransferKeyPair: vi.fn(async () => ({ publicKeyB64: 'PUBLICKEY0123456789012345678901234567890123=' })) }));
vi.mock('./web-api.ts', async (importOriginal) => ({ ...(await importOriginal<typeof import('./web-api.ts')>()), callWebApi: vi.fn() }));

const { getDeviceInfo } = await import('../native/commands.ts');
const { callWebApi } = await import('./web-api.ts');
const devices = await import('./devices.ts');

const session = { access_token: 'a', refresh_token: 'r', user: { id: 'u1', email: null } };

beforeEach(() => {
  storeState.values.clear();
  storeState.saves = 0;
  vi.mocked(getDeviceInfo).mockResolvedValue({ name: 'studio', platform: 'linux', version: '6.12' });
  vi.mocked(callWebApi).mockReset();
});

describe('installation id', () => {
  test.each([
    ['nothing stored', undefined, false],
    ['7 characters stored', 'abcdefg', false],
    ['8 characters stored', 'abcdefgh', true],
  ])('%s: kept %s', async (_name, stored, kept) => {
    if (stored !== undefined) storeState.values.set('desktop_installation_id', stored);
    const id = await devices.getInstallationId();
    if (kept) {
      expect(id).toBe(stored);
      expect(storeState.saves).toBe(0);
    } else {
      expect(id).toMatch(/^[0-9a-f]{32}$/);
      expect(storeState.values.get('desktop_installation_id')).toBe(id);
      expect(storeState.saves).toBe(1);
      expect(await devices.getInstallationId()).toBe(id);
    }
  });
});

describe('device row id', () => {
  test.each([
    ['row-1', 'row-1'],
    ['', null],
    [42, null],
    [undefined, null],
  ])('stored %j loads as %j', async (stored, loaded) => {
    if (stored !== undefined) storeState.values.set('desktop_device_row_id', stored);
    expect(await devices.loadDeviceRowId()).toBe(loaded);
  });
});

describe('labels', () => {
  test('a failing native call gives "Desktop" twice', async () => {
    vi.mocked(getDeviceInfo).mockRejectedValue(new Error('bridge gone'));
    expect(await devices.getDeviceLabels()).toEqual({ deviceName: 'Desktop', platformLabel: 'Desktop' });
  });
});

describe('registration', () => {
  test('sends the five fields in order with the transfer key, and stores the row id', async () => {
    storeState.values.set('desktop_installation_id', '0123456789abcdef0123456789abcdef');
    vi.mocked(callWebApi).mockResolvedValue({ device: { id: 'row-7' } });
    expect(await devices.registerDesktopDevice(session)).toBe('row-7');
    const [passedSession, request] = vi.mocked(callWebApi).mock.calls[0];
    expect(passedSession).toBe(session);
    expect(request).toMatchObject({ method: 'POST', path: '/api/devices/register-desktop', errorPrefix: 'register_desktop' });
    const body = request.body as Record<string, string>;
    expect(Object.keys(body)).toEqual(['installation_id', 'name', 'platform', 'device_fingerprint', 'transfer_public_key']);
    expect(body).toEqual({
      installation_id: '0123456789abcdef0123456789abcdef',
      name: 'studio',
      platform: 'linux · 6.12',
      device_fingerprint: await devices.deriveDeviceFingerprint('studio|0123456789abcdef0123456789abcdef'),
      transfer_public_key: 'PUBLICKEY0123456789012345678901234567890123=',
    });
    expect(storeState.values.get('desktop_device_row_id')).toBe('row-7');
  });

  test('an installation id of white space is sent as stored, while the fingerprint uses "unknown"', async () => {
    storeState.values.set('desktop_installation_id', '          ');
    vi.mocked(callWebApi).mockResolvedValue({ device: { id: 'row-7' } });
    await devices.registerDesktopDevice(session);
    const body = vi.mocked(callWebApi).mock.calls[0][1].body as Record<string, string>;
    expect(body.installation_id).toBe('          ');
    expect(body.device_fingerprint).toBe(await devices.deriveDeviceFingerprint('studio|unknown'));
  });

  test.each([[{}], [{ device: null }], [{ device: { id: '' } }], [{ device: { id: 7 } }]])(
    'a reply %j fails with invalid_register_desktop_payload and keeps the stored id',
    async (reply) => {
      storeState.values.set('desktop_device_row_id', 'row-old');
      vi.mocked(callWebApi).mockResolvedValue(reply);
      await expect(devices.registerDesktopDevice(session)).rejects.toThrow('invalid_register_desktop_payload');
      expect(storeState.values.get('desktop_device_row_id')).toBe('row-old');
    },
  );
});

describe('device list and profile', () => {
  test('the list is returned as sent; a reply without a list fails', async () => {
    const rows = [{ id: 'b' }, { id: 'a' }];
    vi.mocked(callWebApi).mockResolvedValueOnce({ devices: rows }).mockResolvedValueOnce({ devices: [] }).mockResolvedValueOnce({});
    expect(await devices.fetchDevices(session)).toEqual(rows);
    expect(await devices.fetchDevices(session)).toEqual([]);
    await expect(devices.fetchDevices(session)).rejects.toThrow('invalid_devices_payload');
    expect(vi.mocked(callWebApi).mock.calls[0][1]).toEqual({ method: 'GET', path: '/api/devices', errorPrefix: 'devices' });
  });

  test.each([
    [{ profile: { email: 'me@example.test' } }, { email: 'me@example.test' }],
    [{}, null],
    [{ profile: null }, null],
  ])('profile reply %j gives %j', async (reply, profile) => {
    vi.mocked(callWebApi).mockResolvedValue(reply);
    expect(await devices.fetchProfile(session)).toEqual(profile);
  });
});
