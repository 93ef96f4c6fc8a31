// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TransferHistoryRow } from '../../foundation/history-grouping.ts';
import type { DesktopSession } from '../../services/session.ts';
import { deferred } from '../../test-support/deferred.ts';

const focus = vi.hoisted(() => ({ handler: null as ((focused: boolean) => void) | null }));

vi.mock('../../native/windows.ts', () => ({
  hideOnCloseRequest: vi.fn(async () => async () => {}),
  onFocusChanged: vi.fn(async (handler: (focused: boolean) => void) => {
    focus.handler = handler;
    return async () => {};
  }),
}));
vi.mock('../../services/session.ts', () => ({
  loadStoredSession: vi.fn(),
  ensureFreshSession: vi.fn(async (session: unknown) => session),
}));
vi.mock('../../services/devices.ts', () => ({ loadDeviceRowId: vi.fn(async () => 'dev-me') }));
vi.mock('./fetch-transfers.ts', () => ({ fetchTransfers: vi.fn() }));

const windows = await import('../../native/windows.ts');
const session = await import('../../services/session.ts');
const devices = await import('../../services/devices.ts');
const { fetchTransfers } = await import('./fetch-transfers.ts');
const { TransferHistoryWindow, STALE_AFTER_MS } = await import('./transfer-history-window.ts');

const signedIn: DesktopSession = { access_token: 'a', refresh_token: 'r', user: { id: 'u1', email: null } };
const minutesAgo = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
const phone = { id: 'dev-phone', name: 'Phone' };
const tablet = { id: 'dev-tablet', name: 'Tablet' };
const me = { id: 'dev-me', name: 'Desk' };
const rows: TransferHistoryRow[] = [
  { id: '1', created_at: minutesAgo(1), file_name: 'photo.png', file_type: 'image', status: 'completed', sender_device_id: me.id, receiver_device_id: phone.id, sender: me, receiver: phone },
  { id: '2', created_at: minutesAgo(5), file_name: null, file_type: 'text', status: 'delivered', sender_device_id: phone.id, receiver_device_id: me.id, sender: phone, receiver: me },
  { id: '3', created_at: minutesAgo(9), file_name: 'notes.txt', file_type: 'file', status: 'failed', sender_device_id: phone.id, receiver_device_id: tablet.id, sender: phone, receiver: tablet },
];

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const body = () => document.querySelector('#th-body')!;
const titles = () => [...document.querySelectorAll('.th-row-title')].map((element) => element.textContent);
const empty = () => [document.querySelector('.th-empty-title')?.textContent, document.querySelector('.th-empty-sub')?.textContent];
const chip = (filter: string) => document.querySelector<HTMLButtonElement>(`[data-filter="${filter}"]`)!;

async function mounted() {
  document.body.innerHTML = '<div id="app"></div>';
  const view = new TransferHistoryWindow();
  await view.mount(document.getElementById('app')!);
  await flush();
  return view;
}

beforeEach(() => {
  vi.mocked(session.loadStoredSession).mockResolvedValue(signedIn);
  vi.mocked(session.ensureFreshSession).mockImplementation(async (stored) => stored);
  vi.mocked(devices.loadDeviceRowId).mockResolvedValue('dev-me');
  vi.mocked(fetchTransfers).mockResolvedValue(rows);
});

afterEach(() => {
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe('TransferHistoryWindow', () => {
  it('mounts as a window that hides on close and loads the list with limit 80', async () => {
    await mounted();
    expect(windows.hideOnCloseRequest).toHaveBeenCalledOnce();
    expect(document.body.classList.contains('is-transfer-history-shell')).toBe(true);
    expect(fetchTransfers).toHaveBeenCalledWith(signedIn, { limit: 80 });
    expect(titles()).toEqual(['photo.png', 'Transfer', 'notes.txt']);
    expect([...document.querySelectorAll('.th-parties')].map((element) => element.textContent)).toEqual([
      '>> Phone',
      'From: Phone',
      'From: Phone >> Tablet',
    ]);
    expect([...document.querySelectorAll('.th-status-dot')].map((dot) => dot.classList[1])).toEqual([
      'th-status-completed',
      'th-status-pending',
      'th-status-failed',
    ]);
    expect(document.querySelector('.th-type-icon')!.className).toBe('th-type-icon th-type-image');
    expect(document.querySelector('.th-time')!.textContent).toBe('1m ago');
  });

  it('filters in memory: Sent and Received leave out transfers between other devices', async () => {
    await mounted();
    const seen: Record<string, (string | null)[]> = {};
    for (const filter of ['sent', 'received', 'all']) {
      chip(filter).click();
      seen[filter] = titles();
      expect(chip(filter).classList.contains('th-chip-active')).toBe(true);
      expect(document.querySelectorAll('.th-chip-active')).toHaveLength(1);
    }
    expect(seen).toEqual({ sent: ['photo.png'], received: ['Transfer'], all: ['photo.png', 'Transfer', 'notes.txt'] });
    expect(fetchTransfers).toHaveBeenCalledOnce();
  });

  it('shows "No transfers" for a filter that matches nothing, and ignores clicks beside the chips', async () => {
    vi.mocked(fetchTransfers).mockResolvedValue([rows[0]!]);
    await mounted();
    chip('received').click();
    expect(empty()).toEqual(['No transfers', 'Sent and received items will appear here.']);
    document.querySelector<HTMLElement>('#th-filters')!.click();
    expect(chip('received').classList.contains('th-chip-active')).toBe(true);
  });

  it('asks for nothing without a stored session', async () => {
    vi.mocked(session.loadStoredSession).mockResolvedValue(null);
    await mounted();
    expect(empty()).toEqual(['Not signed in', 'Open the menu bar popover and sign in to see your transfers.']);
    expect(fetchTransfers).not.toHaveBeenCalled();
  });

  it.each([
    ['the fetch', () => vi.mocked(fetchTransfers).mockRejectedValue(new Error('<b>transfers_500</b>'))],
    ['the token refresh', () => vi.mocked(session.ensureFreshSession).mockRejectedValue(new Error('<b>transfers_500</b>'))],
    ['the device row id', () => vi.mocked(devices.loadDeviceRowId).mockRejectedValue(new Error('<b>transfers_500</b>'))],
  ])('a failure of %s empties the list and shows its text as text', async (_name, fail) => {
    fail();
    const view = await mounted();
    expect(empty()).toEqual(['Could not load history', '<b>transfers_500</b>']);
    expect(body().querySelector('b')).toBeNull();
    expect(view.items).toEqual([]);
  });

  it('Refresh shows the loading view, then the new list; the filter stays as chosen', async () => {
    await mounted();
    chip('sent').click();
    const answer = deferred<TransferHistoryRow[]>();
    vi.mocked(fetchTransfers).mockReturnValue(answer.promise);
    document.querySelector<HTMLButtonElement>('#th-refresh')!.click();
    await flush();
    expect(body().textContent).toBe('Loading…');
    answer.resolve([{ ...rows[0]!, id: '9', file_name: 'fresh.pdf' }]);
    await flush();
    expect(titles()).toEqual(['fresh.pdf']);
    expect(chip('sent').classList.contains('th-chip-active')).toBe(true);
  });

  it('shows the newest load when an older one answers last', async () => {
    const view = await mounted();
    const older = deferred<TransferHistoryRow[]>();
    const newer = deferred<TransferHistoryRow[]>();
    vi.mocked(fetchTransfers).mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    const first = view.load();
    const second = view.load();
    newer.resolve([{ ...rows[0]!, file_name: 'newer' }]);
    await second;
    older.resolve([{ ...rows[0]!, file_name: 'older' }]);
    await first;
    expect(titles()).toEqual(['newer']);
  });

  it('loads again when focused after the list went stale, or while it says "Not signed in"', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.mocked(session.loadStoredSession).mockResolvedValueOnce(null);
    await mounted();
    expect(empty()[0]).toBe('Not signed in');

    focus.handler!(true);
    await flush();
    expect(titles()).toHaveLength(3);
    expect(fetchTransfers).toHaveBeenCalledOnce();

    vi.setSystemTime(Date.now() + STALE_AFTER_MS - 1000);
    focus.handler!(true);
    focus.handler!(false);
    await flush();
    expect(fetchTransfers).toHaveBeenCalledOnce();

    vi.setSystemTime(Date.now() + 1000);
    focus.handler!(true);
    await flush();
    expect(fetchTransfers).toHaveBeenCalledTimes(2);
    expect(document.querySelector('.th-time')!.textContent).toBe('2m ago');
  });
});
