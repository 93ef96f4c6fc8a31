// The application under WebDriver: every window by label, hidden ones included, and the
// page bridge (`window.__BRIDGE__`) of each.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { comm, descendants } from './processes.mjs';
import { WebDriver } from './webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const desktopBinary = process.env.LUMVO_DESKTOP ?? path.join(root, 'build/bin/lumvo-desktop');

export class App {
  #driver;
  #handles = new Map(); // label -> WebDriver window handle

  static async start(extraArgs = []) {
    const app = new App();
    app.#driver = await WebDriver.start(desktopBinary, ['--automation', ...extraArgs]);
    try {
      await app.refreshWindows();
    } catch (error) {
      await app.quit();
      throw error;
    }
    return app;
  }

  // The process id of this run's lumvo-desktop (other runs may have their own).
  get pid() {
    const pid = descendants(this.#driver.driverPid).find((p) => comm(p) === 'lumvo-desktop');
    if (!pid) {
      throw new Error('lumvo-desktop is not running under this WebKitWebDriver');
    }
    return pid;
  }

  get driver() {
    return this.#driver;
  }

  // Maps every webview to its window label, waiting until every page has its bridge.
  async refreshWindows() {
    this.#handles.clear();
    for (const handle of await this.#driver.handles()) {
      await this.#driver.switchTo(handle);
      const label = await this.#waitFor('return window.__BRIDGE__ ? window.__BRIDGE__.label : null');
      this.#handles.set(label, handle);
    }
    return [...this.#handles.keys()];
  }

  labels() {
    return [...this.#handles.keys()];
  }

  async #waitFor(script, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.#driver.execute(script);
      if (value !== null && value !== undefined && value !== false) {
        return value;
      }
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for: ${script}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async #enter(label) {
    const handle = this.#handles.get(label);
    if (!handle) {
      throw new Error(`no window labelled ${label}`);
    }
    await this.#driver.switchTo(handle);
  }

  // Runs a script in the window `label` and returns its value.
  async run(label, script, args = []) {
    await this.#enter(label);
    return this.#driver.execute(script, args);
  }

  // Runs an async function body in `label`; its resolved value comes back, a rejection
  // comes back as { error }.
  async runAsync(label, body, args = []) {
    await this.#enter(label);
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    return this.#driver.executeAsync(script, args);
  }

  // invoke(cmd, args) from the page of `label`: { value } or { error: failure text }.
  invoke(label, cmd, args = {}) {
    return this.runAsync(label, 'return window.__BRIDGE__.invoke(args[0], args[1]);', [cmd, args]);
  }

  // Waits until `script` in `label` gives a truthy value; returns it.
  async waitIn(label, script, timeoutMs) {
    await this.#enter(label);
    return this.#waitFor(script, timeoutMs);
  }

  quit() {
    return this.#driver.quit();
  }
}
