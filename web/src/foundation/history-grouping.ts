// The transfer history as the user reads it: one entry per press of Send (a batch shared by all
// of its receivers) or per transfer without a batch, newest first. Pure: no DOM, no bridge.

export type HistoryType = 'image' | 'file' | 'link' | 'text';

/**
 * "other" is a transfer between two other devices of the account: this device neither sent
 * nor received it, so it belongs under neither filter and names both of its parties.
 */
export type HistoryDirection = 'sent' | 'received' | 'other';

/** One element of the list reply's `transfers` array; every field is read defensively. */
export interface TransferHistoryRow {
  id?: unknown;
  created_at?: unknown;
  file_name?: unknown;
  file_type?: unknown;
  status?: unknown;
  send_batch_id?: unknown;
  sender_device_id?: unknown;
  receiver_device_id?: unknown;
  receiver?: unknown;
  sender?: unknown;
}

export interface HistoryItem {
  type: HistoryType;
  displayTitle: string;
  partiesLine: string;
  time: string;
  direction: HistoryDirection;
  status: string;
}

const UNKNOWN_DEVICE = 'Unknown device';

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function partyName(party: unknown): string {
  if (typeof party !== 'object' || party === null) return '';
  return textOf((party as { name?: unknown }).name).trim();
}

function typeOf(row: TransferHistoryRow): HistoryType {
  const type = row.file_type;
  return type === 'image' || type === 'file' || type === 'link' ? type : 'text';
}

function timeOf(row: TransferHistoryRow): number {
  const time = Date.parse(textOf(row.created_at));
  // A row without a readable time sorts after every dated one instead of breaking the order.
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/** The text of `created_at` relative to `now`; an unreadable time gives no text. */
export function formatRelativeTime(createdAt: string, now: number = Date.now()): string {
  const time = Date.parse(createdAt);
  if (Number.isNaN(time)) return '';
  const seconds = Math.floor((now - time) / 1000);
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const days = Math.floor(hours / 24);
  if (seconds < 60) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  if (hours < 24) return `${hours}h ago`;
  if (days < 7) return `${days}d ago`;
  return new Date(time).toLocaleDateString();
}

function directionOf(rows: readonly TransferHistoryRow[], deviceRowId: string | null): HistoryDirection {
  // Without an identity of its own this device cannot tell, and everything counts as sent.
  if (deviceRowId === null) return 'sent';
  if (rows[0].sender_device_id === deviceRowId) return 'sent';
  // A batch from another device may also have gone to this one under an older row.
  return rows.some((row) => row.receiver_device_id === deviceRowId) ? 'received' : 'other';
}

function receiverNames(rows: readonly TransferHistoryRow[]): string {
  const names = [...new Set(rows.map((row) => partyName(row.receiver)).filter((name) => name !== ''))];
  return names.length > 0 ? names.join(', ') : UNKNOWN_DEVICE;
}

function buildItem(rows: readonly TransferHistoryRow[], deviceRowId: string | null, now: number): HistoryItem {
  const newest = rows[0];
  const direction = directionOf(rows, deviceRowId);
  const senderName = partyName(newest.sender) || UNKNOWN_DEVICE;
  const partiesLine =
    direction === 'sent'
      ? `>> ${receiverNames(rows)}`
      : direction === 'received'
        ? `From: ${senderName}`
        : `From: ${senderName} >> ${receiverNames(rows)}`;
  const title = rows.map((row) => textOf(row.file_name).trim()).find((name) => name !== '');
  return {
    type: typeOf(newest),
    displayTitle: title ?? 'Transfer',
    partiesLine,
    time: formatRelativeTime(textOf(newest.created_at), now),
    direction,
    status: textOf(newest.status),
  };
}

/**
 * The entries of the list in display order: newest first, each batch once at the place of its
 * newest row, each row id once. `deviceRowId` is this device's stored row id, or null.
 */
export function groupTransferHistory(
  rows: readonly TransferHistoryRow[],
  deviceRowId: string | null,
  now: number = Date.now(),
): HistoryItem[] {
  const sorted = rows
    .filter((row): row is TransferHistoryRow => typeof row === 'object' && row !== null)
    .map((row, order) => ({ row, order, time: timeOf(row) }))
    .sort((a, b) => b.time - a.time || a.order - b.order)
    .map(({ row }) => row);
  // A row without a text id can only be told apart by itself, so it never hides another.
  const usedIds = new Set<string>();
  const usedRows = new Set<TransferHistoryRow>();
  const isUsed = (row: TransferHistoryRow) =>
    usedRows.has(row) || (typeof row.id === 'string' && usedIds.has(row.id));
  const items: HistoryItem[] = [];
  for (const row of sorted) {
    if (isUsed(row)) continue;
    const batchKey = textOf(row.send_batch_id).trim();
    const entryRows: TransferHistoryRow[] = [];
    for (const candidate of batchKey === '' ? [row] : sorted) {
      if (isUsed(candidate)) continue;
      if (batchKey !== '' && textOf(candidate.send_batch_id).trim() !== batchKey) continue;
      usedRows.add(candidate);
      if (typeof candidate.id === 'string') usedIds.add(candidate.id);
      entryRows.push(candidate);
    }
    items.push(buildItem(entryRows, deviceRowId, now));
  }
  return items;
}
