// The text of a failure, whatever shape it arrived in: the framework's failure
// notifications carry the error in `payload`, native commands reject with a text, the
// backend client with error objects, and some callers throw records with a `message`.
export function errorMessageOf(value: unknown): string {
  let error = value;
  if (isRecord(error) && 'payload' in error) {
    error = error.payload;
  }
  if (error instanceof Error) {
    return error.message;
  }
  if (typeof error === 'string') {
    return error;
  }
  if (isRecord(error) && typeof error.message === 'string') {
    return error.message;
  }
  try {
    return JSON.stringify(error) ?? '';
  } catch {
    return String(error);
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}
