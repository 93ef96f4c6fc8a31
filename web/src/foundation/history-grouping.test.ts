import { describe, expect, it } from 'vitest';

import { formatRelativeTime, groupTransferHistory, type TransferHistoryRow } from './history-grouping';

const ME = 'dev-me';
const PHONE = { id: 'dev-phone', name: 'Phone' };
const TABLET = { id: 'dev-tablet', name: 'Tablet' };
const LAPTOP = { id: ME, name: 'Laptop' };

let nextId = 0;
// Minutes before 12:00 UTC; a sent text from this desktop to the phone unless told otherwise.
function row(minutesAgo: number, fields: Partial<TransferHistoryRow> = {}): TransferHistoryRow {
  nextId += 1;
  return {
    id: `t${nextId}`,
    created_at: new Date(Date.UTC(2026, 11, 18, 12, -minutesAgo)).toISOString(),
    file_name: null,
    file_type: 'text',
    status: 'completed',
    send_batch_id: null,
    sender_device_id: ME,
    receiver_device_id: PHONE.id,
    sender: LAPTOP,
    receiver: PHONE,
    ...fields,
  };
}

const now = Date.UTC(2026, 11, 18, 12, 0);
const toMe = { sender_device_id: PHONE.id, sender: PHONE, receiver_device_id: ME, receiver: LAPTOP };
const toTablet = { receiver_device_id: TABLET.id, receiver: TABLET };

type Seen = [title: string, parties: string, direction: string];

describe('groupTransferHistory', () => {
  it.each<[string, TransferHistoryRow[], string | null, Seen[]]>([
    [
      'a batch to Phone, Phone and Tablet is one entry naming each receiver once, newest first',
      [row(1, { send_batch_id: 'b1' }), row(2, { send_batch_id: 'b1' }), row(3, { send_batch_id: 'b1', ...toTablet })],
      ME,
      [['Transfer', '>> Phone, Tablet', 'sent']],
    ],
    [
      'a sent batch without receiver names',
      [row(1, { send_batch_id: 'b1', receiver: null }), row(2, { send_batch_id: 'b1', receiver: { name: '  ' } })],
      ME,
      [['Transfer', '>> Unknown device', 'sent']],
    ],
    [
      'a blank newest file name gives way to an older one of the batch; none at all is "Transfer"',
      [
        row(1, { send_batch_id: 'b1', file_name: '  ' }),
        row(2, { send_batch_id: 'b1', file_name: ' report.pdf ' }),
        row(3, { send_batch_id: 'b2', file_name: '' }),
      ],
      ME,
      [
        ['report.pdf', '>> Phone', 'sent'],
        ['Transfer', '>> Phone', 'sent'],
      ],
    ],
    [
      'a white-space batch id is no batch; ids that differ only in white space are one batch',
      [
        row(1, { send_batch_id: '   ', file_name: 'a' }),
        row(2, { send_batch_id: ' ', file_name: 'b' }),
        row(3, { send_batch_id: ' b1', file_name: 'c' }),
        row(4, { send_batch_id: 'b1 ', ...toTablet }),
      ],
      ME,
      [
        ['a', '>> Phone', 'sent'],
        ['b', '>> Phone', 'sent'],
        ['c', '>> Phone, Tablet', 'sent'],
      ],
    ],
    [
      'interleaved batches each show once, at the place of their newest row',
      [
        row(5, { send_batch_id: 'b2', file_name: 'two', ...toTablet }),
        row(1, { send_batch_id: 'b1', file_name: 'one' }),
        row(2, { file_name: 'alone' }),
        row(3, { send_batch_id: 'b1', ...toTablet }),
        row(6, { send_batch_id: 'b2' }),
      ],
      ME,
      [
        ['one', '>> Phone, Tablet', 'sent'],
        ['alone', '>> Phone', 'sent'],
        ['two', '>> Tablet, Phone', 'sent'],
      ],
    ],
    [
      'a row listed twice shows once',
      [row(1, { id: 'dup', file_name: 'x' }), row(1, { id: 'dup', file_name: 'x' }), row(2, { file_name: 'y' })],
      ME,
      [
        ['x', '>> Phone', 'sent'],
        ['y', '>> Phone', 'sent'],
      ],
    ],
    [
      'rows without an id are not taken for duplicates of each other',
      [row(1, { id: undefined, file_name: 'x' }), row(2, { id: undefined, file_name: 'y' })],
      ME,
      [
        ['x', '>> Phone', 'sent'],
        ['y', '>> Phone', 'sent'],
      ],
    ],
    [
      'without a stored row id every entry counts as sent',
      [row(1, toMe), row(2, { sender_device_id: PHONE.id, sender: PHONE, ...toTablet })],
      null,
      [
        ['Transfer', '>> Laptop', 'sent'],
        ['Transfer', '>> Tablet', 'sent'],
      ],
    ],
    [
      "a received batch names only its newest row's sender",
      [
        row(1, { ...toMe, send_batch_id: 'b1' }),
        row(2, { ...toMe, send_batch_id: 'b1', sender: TABLET }),
        row(3, { ...toMe, sender: null }),
        row(4, { ...toMe, sender: { name: '' } }),
      ],
      ME,
      [
        ['Transfer', 'From: Phone', 'received'],
        ['Transfer', 'From: Unknown device', 'received'],
        ['Transfer', 'From: Unknown device', 'received'],
      ],
    ],
    [
      'a transfer between two other devices is neither sent nor received and names both parties',
      [row(1, { sender_device_id: PHONE.id, sender: PHONE, ...toTablet })],
      ME,
      [['Transfer', 'From: Phone >> Tablet', 'other']],
    ],
    [
      "another device's batch counts as received when any of its rows came to this device",
      [
        row(1, { sender_device_id: PHONE.id, sender: PHONE, ...toTablet, send_batch_id: 'b1' }),
        row(2, { ...toMe, send_batch_id: 'b1' }),
      ],
      ME,
      [['Transfer', 'From: Phone', 'received']],
    ],
    [
      'times are compared as points in time; equal times keep the order the server sent',
      [
        row(0, { created_at: '2026-12-18T12:30:00+01:00', file_name: 'older' }),
        row(0, { created_at: '2026-12-18T11:45:00Z', file_name: 'first of a tie' }),
        row(0, { created_at: '2026-12-18T11:45:00.000Z', file_name: 'second of a tie' }),
        row(0, { created_at: 'not a time', file_name: 'undated' }),
      ],
      ME,
      [
        ['first of a tie', '>> Phone', 'sent'],
        ['second of a tie', '>> Phone', 'sent'],
        ['older', '>> Phone', 'sent'],
        ['undated', '>> Phone', 'sent'],
      ],
    ],
  ])('%s', (_name, rows, deviceRowId, expected) => {
    const items = groupTransferHistory(rows, deviceRowId, now);
    expect(items.map((item): Seen => [item.displayTitle, item.partiesLine, item.direction])).toEqual(expected);
  });

  it('takes type, status and time from the newest row, with unknown types drawn as text', () => {
    const items = groupTransferHistory(
      [
        row(90, { send_batch_id: 'b', file_type: 'image', status: 'queued' }),
        row(200, { send_batch_id: 'b', file_type: 'file', status: 'completed' }),
        row(3000, { file_type: 'video', status: undefined }),
        row(4000, { file_type: undefined, status: 'failed' }),
        row(5000, { file_type: 'link', status: 'expired' }),
      ],
      ME,
      now,
    );
    expect(items.map(({ type, status, time }) => [type, status, time])).toEqual([
      ['image', 'queued', '1h ago'],
      ['text', '', '2d ago'],
      ['text', 'failed', '2d ago'],
      ['link', 'expired', '3d ago'],
    ]);
  });

  it('skips elements of the reply that are not records', () => {
    const rows = [null, 'x', row(1, { file_name: 'kept' })] as unknown as TransferHistoryRow[];
    expect(groupTransferHistory(rows, ME, now).map((item) => item.displayTitle)).toEqual(['kept']);
  });
});

describe('formatRelativeTime', () => {
  const base = Date.UTC(2026, 5, 10, 9, 30, 0);
  const ago = (seconds: number) => new Date(base - seconds * 1000).toISOString();

  it.each<[string, number, string]>([
    ['59 seconds', 59, 'Just now'],
    ['60 seconds', 60, '1m ago'],
    ['59 minutes 59 seconds', 59 * 60 + 59, '59m ago'],
    ['60 minutes', 3600, '1h ago'],
    ['23 hours 59 minutes', 23 * 3600 + 59 * 60, '23h ago'],
    ['24 hours', 24 * 3600, '1d ago'],
    ['6 days 23 hours', 6 * 86400 + 23 * 3600, '6d ago'],
    ['a time in the future', -3600, 'Just now'],
  ])('%s ago reads %s', (_name, seconds, expected) => {
    expect(formatRelativeTime(ago(seconds), base)).toBe(expected);
  });

  it('shows the calendar date alone from seven days on', () => {
    const sevenDays = formatRelativeTime(ago(7 * 86400), base);
    expect(sevenDays).toBe(new Date(base - 7 * 86400 * 1000).toLocaleDateString());
    expect(sevenDays).not.toMatch(/ago|:/);
  });

  it('gives no text for a time it cannot read', () => {
    expect(formatRelativeTime('yesterday', base)).toBe('');
  });
});
