import { beforeEach, describe, expect, it, vi } from 'vitest';

const native = vi.hoisted(() => ({
  showNotification: vi.fn<(title: string, body: string) => Promise<void>>(),
  message: vi.fn<(text: string, options: unknown) => Promise<string>>(),
}));
vi.mock('../native/commands.ts', () => ({ showNotification: native.showNotification }));
vi.mock('../native/dialog.ts', () => ({ message: native.message }));

import { reportError } from './report-error.ts';

describe('reportError', () => {
  beforeEach(() => {
    native.showNotification.mockReset().mockResolvedValue(undefined);
    native.message.mockReset().mockResolvedValue('Ok');
  });

  it('shows an error or a text as a notification titled "Lumvo"', async () => {
    await reportError(new Error('LUMVO_WEB_ORIGIN is not set'));
    await reportError('plain text');
    expect(native.showNotification.mock.calls).toEqual([
      ['Lumvo', 'LUMVO_WEB_ORIGIN is not set'],
      ['Lumvo', 'plain text'],
    ]);
    expect(native.message).not.toHaveBeenCalled();
  });

  it('falls back to an error dialog when the notification cannot be requested, and fails with the dialog', async () => {
    native.showNotification.mockRejectedValue('Command show_notification not found');
    await reportError(new Error('boom'));
    expect(native.message).toHaveBeenCalledWith('boom', { title: 'Lumvo', kind: 'error' });
    native.message.mockRejectedValue('no dialog');
    await expect(reportError('x')).rejects.toBe('no dialog');
  });
});
