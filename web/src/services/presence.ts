// Keeps this desktop present in its account: every 2.5 s it stamps its row's `last_seen`
// and broadcasts a pulse on the account's private presence channel, collects every
// device's pulses (its own come back through self-delivery) and signs this desktop out
// when a "device_revoked" message names it. Only the popover runs it.
//
// The module knows the backend client only by the few calls it makes, and takes the
// sign-out and the notifications from its caller, so it stays testable without a page.

export const presenceHeartbeatIntervalMs = 2_500;
export const heartbeatThrottleMs = 900;

export interface PresenceUpdateResult {
  error: { message: string } | null;
}

export interface PresenceChannel {
  on(type: 'broadcast', filter: { event: string }, callback: (message: { payload?: unknown }) => void): unknown;
  subscribe(callback: (status: string, error?: Error) => void): unknown;
  send(message: { type: 'broadcast'; event: string; payload: unknown }): Promise<string>;
}

export interface PresenceClient {
  channel(name: string, options: { config: { private: boolean; broadcast: { self: boolean; ack: boolean } } }): PresenceChannel;
  removeChannel(channel: PresenceChannel): Promise<unknown>;
  updateLastSeen(rowId: string, userId: string, at: string): PromiseLike<PresenceUpdateResult>;
}

export interface PresenceSession {
  user: { id: string };
}

// What presence needs from the rest of the window.
export interface PresenceHost {
  // The window's shared backend client; throws when there is none.
  requireClient(): PresenceClient;
  // The same client when it still exists, else null.
  currentClient(): PresenceClient | null;
  notify(body: string): Promise<void>;
  loadDeviceRowId(): Promise<string | null>;
  // Stops the inbox and presence, drops the client, clears the stored session and tells
  // every window; called once a revocation names this desktop.
  signOutRevoked(): Promise<void>;
  // Page events that should wake the heartbeat; returns the remover.
  listenForWake(wake: () => void): () => void;
  now?: () => number;
}

export type PulseListener = (pulses: Map<string, number>) => void;

interface PresenceContext {
  client: PresenceClient;
  channel: PresenceChannel;
  deviceRowId: string;
  userId: string;
}

const revokedToast = 'This device was removed from your account.';

export class Presence {
  readonly #host: PresenceHost;
  #context: PresenceContext | null = null;
  #channel: PresenceChannel | null = null;
  #timer: ReturnType<typeof setInterval> | null = null;
  #removeWake: (() => void) | null = null;
  #lastImmediateAt = 0;
  #pulses = new Map<string, number>();
  // Counts starts, so a start overtaken while it was joining installs nothing.
  #startCount = 0;
  // A lasting failure (offline, a refused token) is told once, not every 2.5 s; the next
  // heartbeat that goes through ends the run.
  #failureReported = false;

  constructor(host: PresenceHost) {
    this.#host = host;
  }

  #now(): number {
    return this.#host.now?.() ?? Date.now();
  }

  get running(): boolean {
    return this.#context !== null;
  }

  get hasTimer(): boolean {
    return this.#timer !== null;
  }

  async start(session: PresenceSession, deviceRowId: string, onPulses: PulseListener): Promise<void> {
    this.stop();
    const start = ++this.#startCount;
    const client = this.#host.requireClient();
    const userId = session.user.id;
    const name = `account_presence:${userId}`;
    const channel = client.channel(name, { config: { private: true, broadcast: { self: true, ack: false } } });
    channel.on('broadcast', { event: 'device_revoked' }, (message) => {
      queueMicrotask(() => void this.#handleRevoked(message.payload, deviceRowId));
    });
    channel.on('broadcast', { event: 'pulse' }, (message) => this.#handlePulse(message.payload, deviceRowId, onPulses));

    try {
      await new Promise<void>((resolve, reject) => {
        channel.subscribe((status, error) => {
          console.info('[Heartbeat] account presence subscribe', name, 'status:', status, error?.message ?? error ?? '');
          if (status === 'SUBSCRIBED') resolve();
          else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
        });
      });
    } catch (error) {
      void client.removeChannel(channel);
      throw error;
    }
    if (start !== this.#startCount) {
      // A newer start (or a stop) came while this one was joining.
      void client.removeChannel(channel);
      return;
    }
    console.info('[Heartbeat] account presence channel:', name, 'userId:', userId);
    const context: PresenceContext = { client, channel, deviceRowId, userId };
    this.#context = context;
    this.#channel = channel;
    await this.sendHeartbeat(context);
    if (start !== this.#startCount) return;
    this.#timer = setInterval(() => {
      if (this.#context) void this.sendHeartbeat(this.#context).catch((error) => console.warn('[Heartbeat] failed:', error));
    }, presenceHeartbeatIntervalMs);
    this.#attachWakeListeners();
  }

  stop(): void {
    this.#startCount++;
    this.#removeWake?.();
    this.#removeWake = null;
    this.#context = null;
    this.#lastImmediateAt = 0;
    if (this.#timer !== null) clearInterval(this.#timer);
    this.#timer = null;
    if (this.#channel) {
      const client = this.#host.currentClient();
      if (client) void client.removeChannel(this.#channel);
    }
    this.#channel = null;
    this.#pulses.clear();
  }

  heartbeatNow(): void {
    const context = this.#context;
    if (!context) return;
    const now = this.#now();
    if (now - this.#lastImmediateAt < heartbeatThrottleMs) return;
    this.#lastImmediateAt = now;
    void this.sendHeartbeat(context).catch((error) => console.warn('[Heartbeat] failed:', error));
  }

  async sendHeartbeat(context: PresenceContext): Promise<void> {
    const at = new Date(this.#now()).toISOString();
    let updateError: string | null;
    try {
      const { error } = await context.client.updateLastSeen(context.deviceRowId, context.userId, at);
      updateError = error ? error.message : null;
    } catch (error) {
      updateError = error instanceof Error ? error.message : String(error);
    }
    if (updateError !== null) {
      console.warn('[Heartbeat] last_seen update failed:', updateError);
      await this.#reportFailure(`Heartbeat failed: ${updateError}`);
      return;
    }
    const status = await context.channel.send({ type: 'broadcast', event: 'pulse', payload: { device_id: context.deviceRowId, at } });
    if (status !== 'ok') {
      console.warn('[Heartbeat] pulse send:', status);
      await this.#reportFailure(`Presence broadcast failed: ${status}`);
      return;
    }
    this.#failureReported = false;
    console.info('[Heartbeat] pulse sent', context.deviceRowId, at);
  }

  async #reportFailure(body: string): Promise<void> {
    if (this.#failureReported) return;
    this.#failureReported = true;
    await this.#host.notify(body);
  }

  #attachWakeListeners(): void {
    this.#removeWake?.();
    this.#removeWake = this.#host.listenForWake(() => this.heartbeatNow());
  }

  #handlePulse(payload: unknown, ownRowId: string, onPulses: PulseListener): void {
    const record = (payload ?? {}) as { device_id?: unknown; at?: unknown };
    const deviceId = record.device_id;
    const at = record.at;
    if (typeof deviceId !== 'string' || deviceId === '' || typeof at !== 'string') {
      console.warn('[Heartbeat] peer pulse ignored (invalid payload)', payload);
      return;
    }
    const ms = Date.parse(at);
    if (Number.isNaN(ms)) {
      console.warn('[Heartbeat] peer pulse ignored (invalid at)', at);
      return;
    }
    if (deviceId !== ownRowId) console.info('[Heartbeat] peer pulse', deviceId);
    this.#pulses.set(deviceId, ms);
    onPulses(new Map(this.#pulses));
  }

  async #handleRevoked(payload: unknown, activeRowId: string): Promise<void> {
    const named = (payload as { device_id?: unknown } | undefined)?.device_id;
    const revoked = typeof named === 'string' ? named.trim() : '';
    if (revoked === '') {
      console.warn('[Session] device_revoked ignored (empty device_id)', payload);
      return;
    }
    const stored = ((await this.#host.loadDeviceRowId()) ?? '').trim();
    const active = activeRowId.trim();
    const target = revoked.toLowerCase();
    if (target !== active.toLowerCase() && (stored === '' || target !== stored.toLowerCase())) {
      console.info('[Session] device_revoked ignored (other device)', { revoked, active, stored });
      return;
    }
    console.info('[Session] device revoked remotely; signing out');
    await this.#host.signOutRevoked();
  }
}

export { revokedToast };
