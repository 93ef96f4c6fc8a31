// The incoming-transfer inbox: one realtime channel per popover page on which the backend
// announces every `transfers` row inserted for this device; each row shows the receive
// window and sends it "transfer-incoming" with the row id.
//
// The popover restarts the inbox on every focus, and the realtime client rejoins after a
// drop; a row inserted in such a gap is never announced. So after every "SUBSCRIBED" but
// the first of the page, the inbox reads this device's rows created since that first one
// and opens those it has not opened yet. Each transfer opens at most once, and nothing
// from before the application's first subscription is opened.

export const transferInboxSubscribeTimeoutMs = 15_000;
export const receiveWindowSettleMs = 500;
export const receiveWindowLabel = 'receive';
export const transferIncomingEvent = 'transfer-incoming';
const catchUpPageSize = 50;

export const receiveWindowOptions = {
  url: '/',
  title: 'Received Content',
  width: 420,
  height: 580,
  resizable: false,
  maximizable: false,
  minimizable: false,
  visible: false,
  focus: true,
  decorations: true,
  center: true,
} as const;

export type ChannelStatus = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED' | string;

export interface InboxChannel {
  on(
    type: 'postgres_changes',
    filter: { event: 'INSERT'; schema: 'public'; table: 'transfers'; filter: string },
    callback: (payload: { new?: Record<string, unknown> }) => void,
  ): InboxChannel;
  subscribe(callback: (status: ChannelStatus, error?: Error) => void): unknown;
}

export interface InboxRowsQuery {
  select(columns: string): {
    eq(
      column: string,
      value: string,
    ): {
      order(
        column: string,
        options: { ascending: boolean },
      ): {
        range(from: number, to: number): PromiseLike<{ data: unknown[] | null; error: { message: string } | null }>;
      };
    };
  };
}

export interface InboxClient {
  channel(name: string): InboxChannel;
  removeChannel(channel: InboxChannel): Promise<unknown>;
  from(table: 'transfers'): InboxRowsQuery;
}

export interface InboxWindow {
  show(): Promise<void>;
  setFocus(): Promise<void>;
}

export interface InboxServices {
  requireBackendClient(): InboxClient;
  getBackendClient(): InboxClient | null;
  findWindow(label: string): Promise<InboxWindow | null>;
  // Resolves once the framework reports the window created; fails with its error text.
  createWindow(label: string, options: typeof receiveWindowOptions): Promise<InboxWindow>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
  delay(ms: number): Promise<void>;
  now(): number;
}

export interface ReceiveWindowHandle {
  win: InboxWindow;
  createdNew: boolean;
}

export interface TransferInbox {
  startTransferInbox(deviceRowId: string): Promise<void>;
  stopTransferInbox(): void;
  openReceiveWindowForTransfer(transferId: string): Promise<void>;
  getOrCreateReceiveWindow(): Promise<ReceiveWindowHandle>;
}

export function createTransferInbox(services: InboxServices): TransferInbox {
  let held: InboxChannel | null = null;
  // Bumped by every start and stop: a start whose number is no longer current must not
  // become the held channel.
  let generation = 0;
  let firstSubscribedAt: number | null = null;
  const opened = new Set<string>();
  let creatingWindow: Promise<ReceiveWindowHandle> | null = null;

  function getOrCreateReceiveWindow(): Promise<ReceiveWindowHandle> {
    // Rows that arrive together while no receive window exists share one creation, so the
    // second is not refused by the first's window of the same label and loses no event.
    if (creatingWindow) return creatingWindow;
    const attempt = (async (): Promise<ReceiveWindowHandle> => {
      const existing = await services.findWindow(receiveWindowLabel);
      if (existing) return { win: existing, createdNew: false };
      return { win: await services.createWindow(receiveWindowLabel, receiveWindowOptions), createdNew: true };
    })();
    creatingWindow = attempt;
    const clear = () => {
      if (creatingWindow === attempt) creatingWindow = null;
    };
    attempt.then(clear, clear);
    return attempt;
  }

  async function openReceiveWindowForTransfer(transferId: string): Promise<void> {
    const { win, createdNew } = await getOrCreateReceiveWindow();
    await win.show();
    await win.setFocus();
    if (createdNew) await services.delay(receiveWindowSettleMs);
    await services.emitTo(receiveWindowLabel, transferIncomingEvent, { transferId });
  }

  function openOnce(id: unknown): void {
    if (typeof id !== 'string' || id === '' || opened.has(id)) return;
    opened.add(id);
    openReceiveWindowForTransfer(id).catch((error: unknown) => {
      console.error('[TransferInbox] open receive window failed:', error);
    });
  }

  async function catchUp(client: InboxClient, deviceRowId: string, since: number): Promise<void> {
    for (let offset = 0; ; offset += catchUpPageSize) {
      const { data, error } = await client
        .from('transfers')
        .select('id, created_at')
        .eq('receiver_device_id', deviceRowId)
        .order('created_at', { ascending: false })
        .range(offset, offset + catchUpPageSize - 1);
      if (error) throw new Error(error.message);
      const rows = (data ?? []) as Array<{ id?: unknown; created_at?: unknown }>;
      const recent = rows.filter((row) => typeof row.created_at === 'string' && Date.parse(row.created_at) >= since);
      // Oldest first, as they would have been announced.
      for (const row of recent.reverse()) openOnce(row.id);
      if (rows.length < catchUpPageSize || recent.length < rows.length) return;
    }
  }

  function onSubscribed(client: InboxClient, deviceRowId: string): void {
    if (firstSubscribedAt === null) {
      firstSubscribedAt = services.now();
      return;
    }
    catchUp(client, deviceRowId, firstSubscribedAt).catch((error: unknown) => {
      console.error('[TransferInbox] reading transfers missed while unsubscribed failed:', error);
    });
  }

  function stopTransferInbox(): void {
    generation += 1;
    const channel = held;
    held = null;
    const client = services.getBackendClient();
    if (channel && client) void client.removeChannel(channel).catch(() => undefined);
  }

  async function startTransferInbox(deviceRowId: string): Promise<void> {
    stopTransferInbox();
    const mine = generation;
    const client = services.requireBackendClient();
    const id = deviceRowId.trim();
    if (id === '') {
      stopTransferInbox();
      throw new Error('device_row_id_required');
    }
    const channel = client.channel(`transfers_rx_${id}`).on(
      'postgres_changes',
      { event: 'INSERT', schema: 'public', table: 'transfers', filter: `receiver_device_id=eq.${id}` },
      (payload) => {
        if (generation === mine) openOnce(payload.new?.id);
      },
    );
    try {
      await new Promise<void>((resolve, reject) => {
        let settled = false;
        const timer = setTimeout(() => {
          settled = true;
          reject(new Error('transfers_realtime_subscribe_timeout'));
        }, transferInboxSubscribeTimeoutMs);
        channel.subscribe((status, error) => {
          // A rejoin after a drop reports "SUBSCRIBED" again on the same channel.
          if (status === 'SUBSCRIBED' && generation === mine && (!settled || held === channel)) {
            onSubscribed(client, id);
          }
          if (settled) return;
          if (status === 'SUBSCRIBED') {
            settled = true;
            clearTimeout(timer);
            resolve();
          } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') {
            settled = true;
            clearTimeout(timer);
            reject(error ?? new Error(status));
          }
        });
      });
    } catch (error) {
      void client.removeChannel(channel).catch(() => undefined);
      throw error;
    }
    if (generation !== mine) {
      // A stop or a newer start ran while this one waited: its channel is not wanted.
      void client.removeChannel(channel).catch(() => undefined);
      return;
    }
    held = channel;
  }

  return { startTransferInbox, stopTransferInbox, openReceiveWindowForTransfer, getOrCreateReceiveWindow };
}
