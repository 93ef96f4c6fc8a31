// The desktop under test signed in with a transfer key pair that the test knows too
// (session, device row and secret key in its store), for the transfer end-to-end cases and
// bench/transfer. Backend, phones and settings come from the shared harness (tests/e2e/lib).
import sodium from 'libsodium-wrappers';

import { Phone } from '../lib/phone.mjs';

async function json(res) {
  const text = await res.text();
  if (!res.ok) throw new Error(`${res.status} ${text}`);
  return JSON.parse(text);
}

async function storeHandle(app) {
  const store = await app.invoke('main', 'plugin:store|load', { path: 'lumvo-auth.store.json', options: { defaults: {} } });
  if (store.error) throw new Error(store.error);
  return store.value;
}

// A new account of `backend`, and the desktop of `app` signed in to it under a device row
// registered with a key pair made here.
export async function signInDesktop(backend, app) {
  const account = await backend.createAccount();
  await sodium.ready;
  const pair = sodium.crypto_box_keypair();
  const publicKey = Buffer.from(pair.publicKey).toString('base64');
  const registered = await json(
    await fetch(`${backend.origin}/api/devices/register-desktop`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${account.accessToken}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({
        installation_id: `e2e-${Date.now()}`,
        name: 'E2E Desktop',
        platform: 'Linux',
        device_fingerprint: 'e2e',
        transfer_public_key: publicKey,
      }),
    }),
  );
  const rid = await storeHandle(app);
  const values = {
    desktop_session: account.desktopSession,
    desktop_device_row_id: registered.device.id,
    desktop_transfer_nacl_secret_b64: Buffer.from(pair.privateKey).toString('base64'),
  };
  for (const [key, value] of Object.entries(values)) {
    const set = await app.invoke('main', 'plugin:store|set', { rid, key, value });
    if (set.error) throw new Error(set.error);
  }
  await app.invoke('main', 'plugin:store|save', { rid });
  return { ...account, session: account.desktopSession, deviceRowId: registered.device.id, publicKey };
}

// Signs the desktop of `app` out again: the store keys live in the session's keyring,
// which later cases of the same run share, and they expect to start signed out.
export async function signOutDesktop(app) {
  const rid = await storeHandle(app);
  for (const key of ['desktop_session', 'desktop_device_row_id', 'desktop_transfer_nacl_secret_b64']) {
    await app.invoke('main', 'plugin:store|delete', { rid, key });
  }
  await app.invoke('main', 'plugin:store|save', { rid });
}

// A phone of `account` registered under `name`.
export async function phoneOf(account, name) {
  const phone = new Phone();
  await phone.run('signin', '--email', account.email, '--password', account.password);
  const [registered] = await phone.run('register', '--name', name);
  phone.deviceId = registered.device_id;
  return phone;
}

// Sends from `phone` to `deviceRowId`; resolves with the transfer id.
export async function phoneSend(phone, deviceRowId, ...payload) {
  const [sent] = await phone.run('send', '--to', deviceRowId, ...payload);
  return sent.reply.transfer.id;
}
