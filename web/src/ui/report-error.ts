import { showNotification } from '../native/commands.ts';
import { message } from '../native/dialog.ts';

// Shows a failure to the user as a notification titled "Lumvo"; only when the notification
// cannot even be requested, as an error dialog. Callers start it without waiting.
export async function reportError(error: unknown): Promise<void> {
  const text = error instanceof Error ? error.message : String(error);
  try {
    await showNotification('Lumvo', text);
  } catch {
    await message(text, { title: 'Lumvo', kind: 'error' });
  }
}
