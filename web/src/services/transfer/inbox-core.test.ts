import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import {
  createTransferInbox,
  receiveWindowOptions,
  type ChannelStatus,
  type InboxChannel,
  type InboxClient,
  type InboxServices,
  type InboxWindow,
} from './inbox-core.ts';

class FakeChannel implements InboxChannel {
  filter: unknown;
  listener: ((payload: { new?: Record<string, unknown> }) => void) | null = null;
  statusCallback: ((status: ChannelStatus, error?: Error) => void) | null = null;
  removed = false;
  constructor(readonly name: string) {}
  on(_type: 'postgres_changes', filter: unknown, callback: (payload: { new?: Record<string, unknown> }) => void) {
    this.filter = filter;
    this.listener = callback;
    return this;
  }
  subscribe(callback: (status: ChannelStatus, error?: Error) => void) {
    this.statusCallback = callback;
    return this;
  }
  status(status: ChannelStatus, error?: Error) {
    this.statusCallback!(status, error);
  }
  deliver(row: Record<string, unknown>) {
    if (!this.removed) this.listener!({ new: row });
  }
}

interface Row {
  id: string;
  created_at: string;
}

class FakeClient implements InboxClient {
  channels: FakeChannel[] = [];
  rows: Row[] = [];
  channel(name: string) {
    const channel = new FakeChannel(name);
    this.channels.push(channel);
    return channel;
  }
  async removeChannel(channel: InboxChannel) {
    (channel as FakeChannel).removed = true;
  }
  // Inserting notifies every live channel, as the backend does.
  insert(id: string, at: number) {
    this.rows.push({ id, created_at: new Date(at).toISOString() });
    for (const channel of this.channels) if (channel.statusCallback) channel.deliver({ id });
  }
  insertUnannounced(id: string, at: number) {
    this.rows.push({ id, created_at: new Date(at).toISOString() });
  }
  from() {
    const rows = this.rows;
    return {
      select: () => ({
        eq: () => ({
          order: () => ({
            range: async (from: number, to: number) => ({
              data: [...rows].sort((a, b) => b.created_at.localeCompare(a.created_at)).slice(from, to + 1),
              error: null,
            }),
          }),
        }),
      }),
    };
  }
  get last() {
    return this.channels[this.channels.length - 1]!;
  }
}

let client: FakeClient | null;
let windowExists: boolean;
let log: string[];
let clock: number;

const receiveWindow: InboxWindow = {
  show: async () => void log.push('show'),
  setFocus: async () => void log.push('focus'),
};

function services(): InboxServices {
  return {
    requireBackendClient: () => {
      if (!client) throw new Error('desktop_auth_supabase_not_initialized');
      return client;
    },
    getBackendClient: () => client,
    findWindow: async () => (windowExists ? receiveWindow : null),
    createWindow: async (label, options) => {
      await Promise.resolve();
      // The framework refuses a second window of one label.
      if (windowExists) throw new Error(`a window labelled ${label} already exists`);
      windowExists = true;
      log.push(`create ${JSON.stringify(options)}`);
      return receiveWindow;
    },
    emitTo: async (label, event, payload) => void log.push(`${label} ${event} ${JSON.stringify(payload)}`),
    delay: async (ms) => {
      log.push(`wait ${ms}`);
    },
    now: () => clock,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  client = new FakeClient();
  windowExists = true;
  log = [];
  clock = Date.parse('2026-12-18T02:00:00Z');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start and stop', () => {
  test('subscribes under the trimmed id and opens the receive window for each row', async () => {
    const inbox = createTransferInbox(services());
    const started = inbox.startTransferInbox('  dev-1 ');
    const channel = client!.last;
    expect(channel.name).toBe('transfers_rx_dev-1');
    expect(channel.filter).toEqual({ event: 'INSERT', schema: 'public', table: 'transfers', filter: 'receiver_device_id=eq.dev-1' });
    channel.status('SUBSCRIBED');
    await started;
    channel.deliver({ id: 't-1' });
    for (const id of [5, '', undefined]) channel.deliver({ id });
    await settle();
    // An existing window gets the event without the settle wait.
    expect(log).toEqual(['show', 'focus', 'receive transfer-incoming {"transferId":"t-1"}']);
  });

  test.each<[string, (channel: FakeChannel) => void, string]>([
    ['TIMED_OUT without an error', (c) => c.status('TIMED_OUT'), 'TIMED_OUT'],
    ['CHANNEL_ERROR with an error', (c) => c.status('CHANNEL_ERROR', new Error('join refused')), 'join refused'],
    ['CHANNEL_ERROR without an error', (c) => c.status('CHANNEL_ERROR'), 'CHANNEL_ERROR'],
  ])('%s fails the start; its channel is removed and none held', async (_name, report, message) => {
    const inbox = createTransferInbox(services());
    const started = inbox.startTransferInbox('dev-1');
    const channel = client!.last;
    report(channel);
    await expect(started).rejects.toThrow(message);
    expect(channel.removed).toBe(true);
  });

  test('"CLOSED" changes nothing: the start times out after 15,000 ms', async () => {
    vi.useFakeTimers();
    const inbox = createTransferInbox(services());
    const started = inbox.startTransferInbox('dev-1');
    let outcome = 'pending';
    started.then(
      () => (outcome = 'resolved'),
      (error: Error) => (outcome = error.message),
    );
    client!.last.status('CLOSED');
    await vi.advanceTimersByTimeAsync(14_999);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe('transfers_realtime_subscribe_timeout');
    // A success reported after the timeout changes nothing.
    client!.last.status('SUBSCRIBED');
  });

  test('after success, later errors change nothing; a new start removes the held channel', async () => {
    const inbox = createTransferInbox(services());
    const first = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await first;
    const held = client!.last;
    held.status('CHANNEL_ERROR', new Error('late'));
    expect(held.removed).toBe(false);
    const second = inbox.startTransferInbox('dev-1');
    expect(held.removed).toBe(true);
    client!.last.status('SUBSCRIBED');
    await second;
    inbox.stopTransferInbox();
    expect(client!.last.removed).toBe(true);
  });

  test('a start overtaken while it waits does not hold its channel', async () => {
    const inbox = createTransferInbox(services());
    const older = inbox.startTransferInbox('dev-1');
    const olderChannel = client!.last;
    inbox.stopTransferInbox();
    olderChannel.status('SUBSCRIBED');
    await older;
    expect(olderChannel.removed).toBe(true);
  });

  test.each<[string, () => void, string, string]>([
    ['no backend client', () => (client = null), 'dev-1', 'desktop_auth_supabase_not_initialized'],
    ['a blank device row id', () => undefined, ' \t', 'device_row_id_required'],
  ])('%s', async (_name, arrange, id, message) => {
    arrange();
    const inbox = createTransferInbox(services());
    await expect(inbox.startTransferInbox(id)).rejects.toThrow(message);
    expect(client?.channels ?? []).toEqual([]);
  });

  test('stop with nothing held or without a client does not fail', () => {
    const inbox = createTransferInbox(services());
    inbox.stopTransferInbox();
    client = null;
    inbox.stopTransferInbox();
  });
});

describe('the receive window', () => {
  test('a missing window is created hidden with the listed options, then the event follows 500 ms later', async () => {
    windowExists = false;
    const inbox = createTransferInbox(services());
    await inbox.openReceiveWindowForTransfer('t-1');
    expect(log).toEqual([`create ${JSON.stringify(receiveWindowOptions)}`, 'show', 'focus', 'wait 500', 'receive transfer-incoming {"transferId":"t-1"}']);
    expect(receiveWindowOptions).toMatchObject({ url: '/', title: 'Received Content', width: 420, height: 580, visible: false, focus: true, center: true });
  });

  test('two rows arriving with no window share one creation and both events are sent', async () => {
    windowExists = false;
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const inbox = createTransferInbox(services());
    await Promise.all([inbox.openReceiveWindowForTransfer('t-1'), inbox.openReceiveWindowForTransfer('t-2')]);
    expect(log.filter((line) => line.startsWith('create'))).toHaveLength(1);
    expect(log.filter((line) => line.includes('transfer-incoming'))).toEqual([
      'receive transfer-incoming {"transferId":"t-1"}',
      'receive transfer-incoming {"transferId":"t-2"}',
    ]);
    expect(errors).not.toHaveBeenCalled();
  });

  test('a failure to show is logged and sends no event; the inbox keeps listening', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = { ...services(), findWindow: async () => ({ ...receiveWindow, show: () => Promise.reject(new Error('gone')) }) };
    const inbox = createTransferInbox(failing);
    const started = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await started;
    client!.last.deliver({ id: 't-1' });
    await settle();
    expect(errors).toHaveBeenCalledWith('[TransferInbox] open receive window failed:', expect.any(Error));
    expect(log).toEqual([]);
  });
});

describe('rows inserted while the inbox was not subscribed', () => {
  const opened = () => log.filter((line) => line.includes('transfer-incoming')).map((line) => JSON.parse(line.split(' ')[2]!).transferId);

  test('each restart opens what was missed since the first subscription, each transfer once', async () => {
    const t0 = clock;
    client!.insertUnannounced('before-start', t0 - 60_000);
    const inbox = createTransferInbox(services());

    const first = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await first;
    client!.insert('announced', t0 + 1_000);
    inbox.stopTransferInbox();
    client!.insertUnannounced('in-the-gap', t0 + 2_000);

    clock = t0 + 3_000;
    const second = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await second;
    await settle();
    expect(opened()).toEqual(['announced', 'in-the-gap']);

    // The realtime client rejoins the same channel after a drop.
    client!.insertUnannounced('during-drop', t0 + 4_000);
    client!.last.status('SUBSCRIBED');
    await settle();
    expect(opened()).toEqual(['announced', 'in-the-gap', 'during-drop']);
  });

  test('a missed batch larger than one page is read in full', async () => {
    const inbox = createTransferInbox(services());
    const first = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await first;
    inbox.stopTransferInbox();
    for (let i = 0; i < 120; i += 1) client!.insertUnannounced(`gap-${i}`, clock + 1 + i);
    const second = inbox.startTransferInbox('dev-1');
    client!.last.status('SUBSCRIBED');
    await second;
    await settle();
    expect(new Set(opened()).size).toBe(120);
  });
});
