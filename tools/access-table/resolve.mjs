// Resolution of a capability against the permission manifests into the access table
// that the program carries. Runs at build time only; the program never resolves.

const byteOrder = (a, b) => Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));

// "<key>:<name>", split at the last ":" so that "core:window:allow-show" names
// `allow-show` of the manifest `core:window`.
export function splitIdentifier(identifier) {
  const at = identifier.lastIndexOf(':');
  if (at <= 0 || at === identifier.length - 1) {
    throw new Error(`permission identifier "${identifier}" is not of the form <manifest>:<name>`);
  }
  return { key: identifier.slice(0, at), name: identifier.slice(at + 1) };
}

function commandPairName(prefix, command) {
  return `${prefix}-${command.replaceAll('_', '-')}`;
}

function scopeOf(raw) {
  return { allow: [...(raw?.allow ?? [])], deny: [...(raw?.deny ?? [])] };
}

// Turns one manifest file into permissions and sets. Every name under `commands`
// stands for its pair of permissions "allow-<name>" and "deny-<name>" ("_" written "-");
// the rest is spelled out under `permissions` and `sets`.
export function loadManifest(raw, source = raw.key) {
  if (typeof raw.key !== 'string' || raw.key === '') throw new Error(`${source}: manifest without a key`);
  const permissions = new Map();
  const sets = new Map();
  const addPermission = (name, rule) => {
    if (permissions.has(name)) throw new Error(`${source}: permission "${name}" defined twice`);
    permissions.set(name, rule);
  };
  for (const command of raw.commands ?? []) {
    addPermission(commandPairName('allow', command), { allow: [command], deny: [], scope: scopeOf() });
    addPermission(commandPairName('deny', command), { allow: [], deny: [command], scope: scopeOf() });
  }
  for (const [name, rule] of Object.entries(raw.permissions ?? {})) {
    addPermission(name, { allow: [...(rule.allow ?? [])], deny: [...(rule.deny ?? [])], scope: scopeOf(rule.scope) });
  }
  for (const [name, members] of Object.entries(raw.sets ?? {})) {
    if (permissions.has(name) || sets.has(name)) throw new Error(`${source}: set "${name}" clashes with another name`);
    sets.set(name, [...members]);
  }
  const defaultSet = raw.default === undefined ? undefined : [...raw.default];
  return { key: raw.key, defaultSet, permissions, sets };
}

// Step list 1: depth-first expansion of one reference into permissions, in member order.
function expand(manifests, key, name, trail, out) {
  const manifest = manifests.get(key);
  if (!manifest) throw new Error(`unknown permission manifest "${key}" (in ${trail.join(' -> ')})`);
  const here = `${key}:${name}`;
  if (trail.includes(here)) throw new Error(`permission sets form a cycle: ${[...trail, here].join(' -> ')}`);
  const path = [...trail, here];
  let members;
  if (name === 'default') {
    if (!manifest.defaultSet) throw new Error(`manifest "${key}" has no default set (in ${trail.join(' -> ')})`);
    members = manifest.defaultSet;
  } else if (manifest.sets.has(name)) {
    members = manifest.sets.get(name);
  } else if (manifest.permissions.has(name)) {
    out.push({ key, name, rule: manifest.permissions.get(name) });
    return;
  } else {
    throw new Error(`manifest "${key}" has no permission or set "${name}" (in ${trail.join(' -> ')})`);
  }
  for (const member of members) {
    if (member.includes(':')) {
      const target = splitIdentifier(member);
      expand(manifests, target.key, target.name, path, out);
    } else {
      expand(manifests, key, member, path, out);
    }
  }
}

function sortedUnique(labels) {
  return [...new Set(labels)].sort(byteOrder);
}

function commandKey(manifestKey, command) {
  const plugin = manifestKey.startsWith('core:') ? manifestKey.slice('core:'.length) : manifestKey;
  return `plugin:${plugin}|${command}`;
}

function contextsOf(capability) {
  const contexts = [];
  if (capability.local) contexts.push({ kind: 'local' });
  for (const url of capability.remote?.urls ?? []) contexts.push({ kind: 'remote', url });
  return contexts;
}

export function resolve(capability, manifestList) {
  const manifests = new Map();
  for (const manifest of manifestList) {
    if (manifests.has(manifest.key)) throw new Error(`manifest "${manifest.key}" given twice`);
    manifests.set(manifest.key, manifest);
  }
  const windows = sortedUnique(capability.windows ?? []);
  const webviews = sortedUnique(capability.webviews ?? []);
  const contexts = contextsOf(capability);
  const allowed = new Map();
  const denied = new Map();
  const commandScopes = new Map();
  const globalScopes = new Map();
  let scopeId = 0;

  for (const reference of capability.permissions) {
    const { identifier, allow = [], deny = [] } = typeof reference === 'string' ? { identifier: reference } : reference;
    const target = splitIdentifier(identifier);
    const expanded = [];
    expand(manifests, target.key, target.name, [`capability ${capability.identifier}`], expanded);
    const inlineCarriesScope = allow.length > 0 || deny.length > 0;

    for (const { key, rule } of expanded) {
      const scope = { allow: [...allow, ...rule.scope.allow], deny: [...deny, ...rule.scope.deny] };
      if (rule.allow.length === 0 && rule.deny.length === 0) {
        const global = globalScopes.get(key) ?? { allow: [], deny: [] };
        global.allow.push(...scope.allow);
        global.deny.push(...scope.deny);
        globalScopes.set(key, global);
        continue;
      }
      let entryScope = null;
      if (inlineCarriesScope || rule.scope.allow.length > 0 || rule.scope.deny.length > 0) {
        scopeId += 1;
        commandScopes.set(scopeId, scope);
        entryScope = scopeId;
      }
      const append = (table, command) => {
        const entries = table.get(commandKey(key, command)) ?? [];
        for (const context of contexts) entries.push({ context, windows, webviews, scopeId: entryScope });
        table.set(commandKey(key, command), entries);
      };
      rule.allow.forEach((command) => append(allowed, command));
      rule.deny.forEach((command) => append(denied, command));
    }
  }

  const inByteOrder = (map) => new Map([...map].sort(([a], [b]) => byteOrder(a, b)));
  return {
    allowed: inByteOrder(allowed),
    denied: inByteOrder(denied),
    commandScopes,
    globalScopes: inByteOrder(globalScopes),
    appCommands: false,
  };
}
