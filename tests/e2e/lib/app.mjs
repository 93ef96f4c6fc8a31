// The application under WebDriver: every window by label, hidden ones included, and the
// page bridge (`window.__BRIDGE__`) of each.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { savePng } from './artifacts.mjs';
import { comm, descendants } from './processes.mjs';
import { waitUntil } from './wait.mjs';
import { WebDriver } from './webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const desktopBinary = process.env.LUMVO_DESKTOP ?? path.join(root, 'build/bin/lumvo-desktop');

const identifier = process.env.LUMVO_IDENTIFIER ?? 'dev.lumvo.desktop';
let sharedSessionReset = false;

// Cases without a desktop session of their own share the one of tests/with-session.sh, with
// its keyring and XDG folders. Each case file starts from a desktop that was never used:
// what an earlier case stored there (a session, the store file, web storage) goes before
// the file's first start. Later starts in the same file find what the file left.
function resetSharedSession() {
  if (sharedSessionReset) return;
  sharedSessionReset = true;
  if (process.env.XDG_DATA_HOME) {
    rmSync(path.join(process.env.XDG_DATA_HOME, identifier), { recursive: true, force: true });
  }
  try {
    execFileSync('secret-tool', ['clear', 'service', identifier], { stdio: 'ignore' });
  } catch {
    // no such item, or no keyring in this session
  }
}

export class App {
  #driver;
  #handles = new Map(); // label -> WebDriver window handle

  // `desktop` (lib/desktop.mjs) gives the application a desktop session of its own;
  // without it the application shares the session of tests/with-session.sh.
  static async start(extraArgs = [], { desktop } = {}) {
    if (!desktop) resetSharedSession();
    const app = new App();
    app.desktop = desktop ?? null;
    app.#driver = await WebDriver.start(desktopBinary, ['--automation', ...extraArgs], { env: desktop?.env });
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

  // Waits for the script to give anything but null, undefined or false (0 and "" count as
  // answers), which it returns.
  async #waitFor(script, timeoutMs = 10000) {
    const found = await waitUntil(
      async () => {
        const value = await this.#driver.execute(script);
        return value !== null && value !== undefined && value !== false ? { value } : null;
      },
      script,
      timeoutMs,
    );
    return found.value;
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

  // Waits until a window labelled `label` exists (made by a page, say) and maps it.
  async waitForWindow(label, timeoutMs = 10000) {
    await waitUntil(async () => (await this.refreshWindows()).includes(label), `a window labelled ${label}`, timeoutMs);
  }

  // Waits until no window labelled `label` exists any more.
  async waitForNoWindow(label, timeoutMs = 10000) {
    await waitUntil(
      async () => {
        const all = await this.invoke('main', 'plugin:window|get_all_windows');
        return Array.isArray(all.value) && !all.value.includes(label);
      },
      `the window ${label} to go away`,
      timeoutMs,
    );
    await this.refreshWindows();
  }

  async isVisible(label) {
    return (await this.invoke('main', 'plugin:window|is_visible', { label })).value === true;
  }

  // Waits for the element `css` in `label` and returns its WebDriver id.
  async element(label, css, timeoutMs = 10000) {
    await this.#enter(label);
    return waitUntil(() => this.#driver.findElement(css), `${css} in ${label}`, timeoutMs);
  }

  // Clicks the element `css` of `label` as a user would.
  // Windows re-render whole views, so the element found may be replaced before the click
  // reaches it; a user would click the new one, and so does this.
  async click(label, css, timeoutMs) {
    for (let attempt = 1; ; attempt += 1) {
      const id = await this.element(label, css, timeoutMs);
      try {
        await this.#driver.click(id);
        return;
      } catch (error) {
        if (attempt === 3 || !/stale element reference/.test(String(error.message))) throw error;
      }
    }
  }

  // Types `text` into the field `css` of `label`, key by key, after emptying it.
  async type(label, css, text, timeoutMs) {
    const id = await this.element(label, css, timeoutMs);
    await this.#driver.clear(id);
    await this.#driver.sendKeys(id, text);
  }

  // Saves a screenshot of `label` as build/e2e-artifacts/<case>/<name>.png; returns the path.
  async screenshot(label, name = label) {
    await this.#enter(label);
    // Images (the logo) decode a moment after their markup is set.
    await this.#waitFor('return [...document.images].every((image) => image.complete)', 5000).catch(() => {});
    return savePng(name, await this.#driver.screenshot());
  }

  // Ends the application the way its Quit does (exit code 0), so that it saves what it
  // keeps (web storage, say) as it would for a user, then ends the driver. `quit` instead
  // has WebDriver close it, which may cut such work short.
  async exit() {
    const pid = this.pid;
    await this.invoke('main', 'plugin:process|exit', { code: 0 }).catch(() => {});
    await waitUntil(() => !descendants(this.#driver.driverPid).includes(pid), 'lumvo-desktop to exit', 10000);
    await this.#driver.quit();
  }

  quit() {
    return this.#driver.quit();
  }
}
