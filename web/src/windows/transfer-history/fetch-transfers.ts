// The list request of the transfer history: one authenticated GET on the web API.
import type { TransferHistoryRow } from '../../foundation/history-grouping.ts';
import type { DesktopSession } from '../../services/session.ts';
import { callWebApi, invalidPayload } from '../../services/web-api.ts';

export interface FetchTransfersOptions {
  limit?: number;
  offset?: number;
}

// Resolves with the `transfers` array as the server sent it; fails with the server's error
// text, "transfers_<status>" or "invalid_transfers_payload".
export async function fetchTransfers(
  session: DesktopSession,
  { limit = 80, offset = 0 }: FetchTransfersOptions = {},
): Promise<TransferHistoryRow[]> {
  const query = new URLSearchParams({ limit: String(limit), offset: String(offset) });
  const body = await callWebApi(session, { method: 'GET', path: `/api/transfers?${query}`, errorPrefix: 'transfers' });
  if (!Array.isArray(body.transfers)) {
    throw invalidPayload('transfers');
  }
  return body.transfers as TransferHistoryRow[];
}
