// Polls `check` until it gives a truthy value, which it returns; fails naming `what` when
// `timeoutMs` passes first.
export async function waitUntil(check, what = 'the condition', timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
