// Performance marks at the end of each stage of a send or a receive ("transfer-send:seal",
// "transfer-receive:download", ...). They cost nothing measurable and let bench/transfer
// read where the time of a 50 MB transfer goes in the real application.

export function markStage(name: string): void {
  globalThis.performance?.mark?.(name);
}
