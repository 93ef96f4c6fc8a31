// A small W3C WebDriver client over fetch, enough to drive lumvo-desktop through
// WebKitWebDriver: sessions, window handles, and scripts in the current window.
import { spawn } from 'node:child_process';
import net from 'node:net';

import { descendants, stat, stopChild } from './processes.mjs';
import { waitUntil } from './wait.mjs';

// No single command should take this long; a hung application fails its test with a clear
// error instead of holding the run until CTest's own timeout.
const requestTimeoutMs = 60000;
const quitTimeoutMs = 15000;

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function waitForPort(port, timeoutMs) {
  const listening = async () => {
    try {
      return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
    } catch {
      return false; // not listening yet
    }
  };
  return waitUntil(listening, `WebKitWebDriver to listen on port ${port}`, timeoutMs);
}

export class WebDriver {
  #driver;
  #base;
  #session;

  // Starts WebKitWebDriver and a session that launches `binary` with `args`; the
  // application inherits the driver's environment, `env` when given.
  static async start(binary, args, { env = process.env } = {}) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'inherit', 'inherit'], env });
    const client = new WebDriver();
    client.#driver = driver;
    client.#base = `http://127.0.0.1:${port}`;
    try {
      await waitForPort(port, 10000);
      const created = await client.#request('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      });
      client.#session = created.sessionId;
    } catch (error) {
      await client.quit();
      throw error;
    }
    return client;
  }

  // The process id of WebKitWebDriver; the application it launched is its child.
  get driverPid() {
    return this.#driver.pid;
  }

  async #request(method, path, body, timeoutMs = requestTimeoutMs) {
    const res = await fetch(this.#base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json();
    if (!res.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
    }
    return json.value;
  }

  #session_path(path) {
    return `/session/${this.#session}${path}`;
  }

  handles() {
    return this.#request('GET', this.#session_path('/window/handles'));
  }

  switchTo(handle) {
    return this.#request('POST', this.#session_path('/window'), { handle });
  }

  // Runs `script` (a function body; arguments in `arguments`) in the current window.
  execute(script, args = []) {
    return this.#request('POST', this.#session_path('/execute/sync'), { script, args });
  }

  // Like execute, but the script calls `arguments[arguments.length - 1]` with its result.
  executeAsync(script, args = []) {
    return this.#request('POST', this.#session_path('/execute/async'), { script, args });
  }

  // The W3C id of the first element matching `css` in the current window, or null.
  async findElement(css) {
    try {
      const found = await this.#request('POST', this.#session_path('/element'), { using: 'css selector', value: css });
      return Object.values(found)[0];
    } catch (error) {
      if (/no such element/.test(String(error.message))) {
        return null;
      }
      throw error;
    }
  }

  // Clicks the element as a user would: the pointer moves to its centre and presses.
  click(elementId) {
    return this.#request('POST', this.#session_path(`/element/${elementId}/click`), {});
  }

  clear(elementId) {
    return this.#request('POST', this.#session_path(`/element/${elementId}/clear`), {});
  }

  // Types `text` into the element, key by key.
  sendKeys(elementId, text) {
    return this.#request('POST', this.#session_path(`/element/${elementId}/value`), { text });
  }

  // A PNG (base64) of the current window's page, as WebDriver's "Take Screenshot" gives it.
  screenshot() {
    return this.#request('GET', this.#session_path('/screenshot'));
  }

  // Sends a sequence of key actions (W3C "perform actions") to the current window.
  async performKeys(actions) {
    await this.#request('POST', this.#session_path('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions }],
    });
    await this.#request('DELETE', this.#session_path('/actions'));
  }

  // Ends the session, which closes the application, then the driver. WebKitWebDriver
  // may answer "no such window" while the application's windows go away; the session
  // and the application end all the same. Whatever the driver launched and did not end
  // (it may not answer at all) is killed, so that no window outlives its test and shows
  // up in the next one.
  async quit() {
    const launched = this.#launchedProcesses();
    try {
      if (this.#session) {
        await this.#request('DELETE', this.#session_path(''), undefined, quitTimeoutMs).catch((error) => {
          if (error.name === 'TimeoutError') {
            console.error(`# WebKitWebDriver did not end the session within ${quitTimeoutMs} ms`);
          }
        });
      }
    } finally {
      for (const { pid, startTicks } of launched) {
        killIfStill(pid, startTicks);
      }
      await stopChild(this.#driver);
    }
  }

  #launchedProcesses() {
    return descendants(this.#driver.pid)
      .slice(1)
      .flatMap((pid) => {
        try {
          return [{ pid, startTicks: stat(pid).startTicks }];
        } catch {
          return []; // already gone
        }
      });
  }
}

// Kills `pid` unless it has ended and its number now belongs to another process.
function killIfStill(pid, startTicks) {
  try {
    if (stat(pid).startTicks === startTicks) {
      process.kill(pid, 'SIGKILL');
    }
  } catch {
    // already gone
  }
}

