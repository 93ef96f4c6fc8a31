// Runs build/bin/lumvo-phone for tests: each phone keeps its own state folder.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const phoneBinary = resolve(process.env.LUMVO_BUILD_DIR ?? 'build', 'bin', 'lumvo-phone');

export interface PhoneRun {
  code: number;
  stdout: string;
  stderr: string;
  records: Record<string, unknown>[];
}

export class PhoneCli {
  // Every state folder made in this test file: a phone's folder holds what it sent and
  // received (50 MB files among them), so each file's afterAll removes them.
  private static readonly folders = new Set<string>();

  readonly state = mkdtempSync(join(tmpdir(), 'lumvo-phone-'));

  constructor(private readonly env: NodeJS.ProcessEnv = {}) {
    PhoneCli.folders.add(this.state);
  }

  static removeAll(): void {
    for (const folder of PhoneCli.folders) rmSync(folder, { recursive: true, force: true });
    PhoneCli.folders.clear();
  }

  run(...args: string[]): Promise<PhoneRun> {
    return new Promise((done) => {
      execFile(
        phoneBinary,
        ['--state', this.state, ...args],
        { env: { ...process.env, ...this.env }, maxBuffer: 64 * 1024 * 1024 },
        (error, stdout, stderr) => {
          const code = error ? (typeof error.code === 'number' ? error.code : 1) : 0;
          const records = stdout
            .split('\n')
            .filter((line) => line.trim() !== '')
            .map((line) => JSON.parse(line) as Record<string, unknown>);
          done({ code, stdout, stderr, records });
        },
      );
    });
  }

  // Runs and insists on success; answers the last JSON record printed.
  async ok(...args: string[]): Promise<Record<string, unknown>> {
    const result = await this.run(...args);
    if (result.code !== 0) {
      throw new Error(`lumvo-phone ${args[0]} failed (${result.code}): ${result.stderr}`);
    }
    return result.records[result.records.length - 1] ?? {};
  }
}
