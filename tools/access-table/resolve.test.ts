import { describe, expect, it } from 'vitest';
// @ts-expect-error: a plain JavaScript build tool without type declarations
import { loadManifest, resolve } from './resolve.mjs';

// A small pair of manifests that uses what the application's own capability does not:
// deny permissions, scopes on both sides, a set that reaches into another manifest.
const files = loadManifest({
  key: 'files',
  commands: ['read', 'write', 'remove'],
  permissions: {
    'scope-home': { scope: { allow: [{ path: '$HOME/*' }], deny: [{ path: '$HOME/.*' }] } },
    'read-scoped': { allow: ['read'], scope: { allow: [{ path: '$DATA/**' }] } },
  },
  sets: {
    'allow-home': ['allow-write', 'scope-home', 'core:bus:allow-emit'],
  },
  default: ['allow-read'],
});
const bus = loadManifest({ key: 'core:bus', commands: ['emit'], default: ['allow-emit'] });

describe('resolve', () => {
  it('follows the rule for entries, scopes and their order', () => {
    const table = resolve(
      {
        identifier: 'test',
        local: true,
        windows: ['zeta', 'Alpha', 'alpha', 'zeta'],
        permissions: [
          'files:allow-home',
          { identifier: 'files:read-scoped', allow: [{ path: '$TEMP/**' }], deny: [{ path: '$TEMP/x' }] },
          'files:deny-remove',
          'files:default',
          { identifier: 'files:scope-home', allow: [{ path: '/media/**' }] },
        ],
      },
      [files, bus],
    );
    const entry = (scopeId: number | null) => ({
      context: { kind: 'local' },
      windows: ['Alpha', 'alpha', 'zeta'],
      webviews: [],
      scopeId,
    });
    expect([...table.allowed]).toEqual([
      ['plugin:bus|emit', [entry(null)]],
      ['plugin:files|read', [entry(1), entry(null)]],
      ['plugin:files|write', [entry(null)]],
    ]);
    expect([...table.denied]).toEqual([['plugin:files|remove', [entry(null)]]]);
    expect([...table.commandScopes]).toEqual([
      [1, { allow: [{ path: '$TEMP/**' }, { path: '$DATA/**' }], deny: [{ path: '$TEMP/x' }] }],
    ]);
    expect([...table.globalScopes]).toEqual([
      [
        'files',
        {
          allow: [{ path: '$HOME/*' }, { path: '/media/**' }, { path: '$HOME/*' }],
          deny: [{ path: '$HOME/.*' }, { path: '$HOME/.*' }],
        },
      ],
    ]);
    expect(table.appCommands).toBe(false);
  });

  it.each([
    ['an unknown manifest', ['nope:allow-read'], /unknown permission manifest "nope"/],
    ['an unknown permission', ['files:allow-fly'], /no permission or set "allow-fly"/],
    ['an identifier without a name', ['files:'], /not of the form/],
  ])('refuses %s', (_what, permissions, message) => {
    expect(() => resolve({ identifier: 't', local: true, windows: ['w'], permissions }, [files, bus])).toThrow(message);
  });

  it('refuses a default set that is missing and a set that contains itself', () => {
    const plain = loadManifest({ key: 'plain', commands: ['x'] });
    expect(() => resolve({ identifier: 't', local: true, windows: [], permissions: ['plain:default'] }, [plain])).toThrow(
      /has no default set/,
    );
    const looped = loadManifest({ key: 'loop', sets: { a: ['b'], b: ['a'] } });
    expect(() => resolve({ identifier: 't', local: true, windows: [], permissions: ['loop:a'] }, [looped])).toThrow(
      /cycle: .*loop:a -> loop:b -> loop:a/,
    );
    expect(() => loadManifest({ key: 'twice', commands: ['x'], permissions: { 'allow-x': {} } })).toThrow(
      /defined twice/,
    );
  });
});
