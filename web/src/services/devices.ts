// This desktop's device identity, its registration and the account's device list. The rules
// every window applies to a device (labels, fingerprint, online state, age, icon) are pure
// and live in device-rules.ts; they are re-exported here so a window imports one module.
export * from './device-rules.ts';
