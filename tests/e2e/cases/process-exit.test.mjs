// "plugin:process|exit" ends the real application with the code the page gave (0 from the
// popover's Quit). The application is started through a wrapper that records its status.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { desktopBinary } from '../lib/app.mjs';
import { WebDriver } from '../lib/webdriver.mjs';

async function exitStatusAfter(code) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'process-exit-'));
  const status = path.join(dir, 'status');
  const wrapper = path.join(dir, 'lumvo-desktop');
  writeFileSync(wrapper, `#!/bin/sh\n"${desktopBinary}" "$@"\necho $? > "${status}"\n`);
  chmodSync(wrapper, 0o755);
  const driver = await WebDriver.start(wrapper, ['--automation']);
  try {
    let main = null;
    for (let i = 0; i < 200 && !main; i++) {
      for (const handle of await driver.handles()) {
        await driver.switchTo(handle);
        if ((await driver.execute('return window.__BRIDGE__ ? window.__BRIDGE__.label : null')) === 'main') {
          main = handle;
          break;
        }
      }
      if (!main) await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(main, 'no window labelled main');
    // Called a moment later, so that this script's own answer reaches the driver first.
    await driver.execute(
      `const code = arguments[0];
       setTimeout(() => window.__BRIDGE__.invoke('plugin:process|exit', { code }), 200);`,
      [code],
    );
    for (let i = 0; i < 200 && !existsSync(status); i++) await new Promise((r) => setTimeout(r, 50));
    return existsSync(status) ? Number(readFileSync(status, 'utf8')) : null;
  } finally {
    await driver.quit();
    rmSync(dir, { recursive: true, force: true });
  }
}

test('the application ends with the exit code the page asked for', async () => {
  assert.equal(await exitStatusAfter(0), 0);
  assert.equal(await exitStatusAfter(7), 7);
});
