// A small W3C WebDriver client for WebKitWebDriver driving lumvo-desktop --automation.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export async function startSession(binary, args = []) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: process.env.DRIVER_LOG ? 'inherit' : 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  async function request(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  for (let i = 0; ; i++) {
    try {
      await fetch(base + '/status');
      break;
    } catch (error) {
      if (i > 100) throw error;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  const created = await request('POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
    },
  });
  const id = created.sessionId;
  return {
    request: (method, path, body) => request(method, `/session/${id}${path}`, body),
    // Switches to the window whose page reports `label`.
    async useWindow(label) {
      for (let attempt = 0; attempt < 100; attempt++) {
        for (const handle of await request('GET', `/session/${id}/window/handles`)) {
          await request('POST', `/session/${id}/window`, { handle });
          const found = await request('POST', `/session/${id}/execute/sync`, {
            script: 'return window.__BRIDGE__ ? window.__BRIDGE__.label : null',
            args: [],
          });
          if (found === label) return;
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error(`no window labelled ${label}`);
    },
    executeAsync: (script, args = []) => request('POST', `/session/${id}/execute/async`, { script, args }),
    async close() {
      // The application may already be gone; ending the driver ends the session.
      await request('DELETE', `/session/${id}`).catch(() => {});
      driver.kill();
    },
  };
}
