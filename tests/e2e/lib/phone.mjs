// A simulated phone of an account (build/bin/lumvo-phone), talking to the test's backend
// with the same settings the front end was built with. Each phone keeps its key pair and
// session in a folder of its own.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { buildSettings, repositoryRoot } from './settings.mjs';

export const phoneBinary = process.env.LUMVO_PHONE ?? path.join(repositoryRoot, 'build/bin/lumvo-phone');

export class Phone {
  constructor() {
    this.state = mkdtempSync(path.join(os.tmpdir(), 'lumvo-e2e-phone-'));
  }

  // Runs one command; resolves to the JSON objects it printed, one per line. Fails with
  // the phone's error output when it exits non-zero.
  run(command, ...args) {
    const env = { ...process.env, ...buildSettings() };
    return new Promise((resolve, reject) => {
      execFile(phoneBinary, ['--state', this.state, command, ...args], { env, timeout: 60000 }, (error, stdout, stderr) => {
        if (error) {
          reject(new Error(`lumvo-phone ${command} ${args.join(' ')}: ${stderr || error.message}`));
          return;
        }
        resolve(
          stdout
            .split('\n')
            .filter((line) => line.trim() !== '')
            .map((line) => JSON.parse(line)),
        );
      });
    });
  }

  // Signs the phone in to `account` ({email, password}) and registers it as a mobile device.
  async signInAndRegister(account) {
    await this.run('signin', '--email', account.email, '--password', account.password);
    await this.run('register');
  }

  dispose() {
    rmSync(this.state, { recursive: true, force: true });
  }
}
