// The realtime side of every backend client: the library's realtime client (Phoenix
// channels, serializer 2.0.0) with the schedule this application relies on, stated here
// rather than left to the library's defaults. The library joins, rejoins, pushes renewed
// access tokens to joined channels, and sends a broadcast over HTTP while a channel is not
// joined; the channel owners (presence, inbox, pairing) handle the statuses.
import type { RealtimeClientOptions } from '@supabase/supabase-js';

// Joins, leaves, acknowledged pushes and HTTP broadcasts give up after this long.
export const realtimeTimeoutMs = 10_000;
// A heartbeat this often; one still unanswered when the next is due closes the connection.
export const realtimeHeartbeatMs = 25_000;
// Reconnects and rejoins after 1, 2 and 5 seconds, then every 10 seconds.
export const realtimeRetryScheduleMs = [1_000, 2_000, 5_000, 10_000] as const;

export function realtimeRetryDelayMs(tries: number): number {
  return realtimeRetryScheduleMs[Math.min(Math.max(tries, 1), realtimeRetryScheduleMs.length) - 1]!;
}

export const realtimeOptions: RealtimeClientOptions = {
  vsn: '2.0.0',
  timeout: realtimeTimeoutMs,
  heartbeatIntervalMs: realtimeHeartbeatMs,
  reconnectAfterMs: realtimeRetryDelayMs,
};
