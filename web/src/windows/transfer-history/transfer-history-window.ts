import { errorMessageOf } from '../../foundation/errors.ts';
import { groupTransferHistory, type HistoryItem } from '../../foundation/history-grouping.ts';
import { hideOnCloseRequest, onFocusChanged } from '../../native/windows.ts';
import { loadDeviceRowId } from '../../services/devices.ts';
import { ensureFreshSession, loadStoredSession } from '../../services/session.ts';
import { html, renderInto, requireElement, type Markup } from '../../ui/markup.ts';
import { markPageShell } from '../../ui/page-shell.ts';
import { WindowBase } from '../../ui/window-base.ts';
import { fetchTransfers } from './fetch-transfers.ts';

export type HistoryFilter = 'all' | 'sent' | 'received';

const filterLabels: Readonly<Record<HistoryFilter, string>> = { all: 'All', sent: 'Sent', received: 'Received' };
const filters = Object.keys(filterLabels) as HistoryFilter[];
const SIGN_IN_REQUIRED = 'sign_in_required';

// A list shown again after this long is loaded anew, so that its relative times and its
// signed-in state are not those of an hour ago.
export const STALE_AFTER_MS = 60_000;

function statusClass(status: string): string {
  return status === 'completed' || status === 'failed' || status === 'expired'
    ? `th-status-${status}`
    : 'th-status-pending';
}

function emptyView(title: string, subline: string): Markup {
  return html`<div class="th-empty"><p class="th-empty-title">${title}</p><p class="th-empty-sub">${subline}</p></div>`;
}

function rowView(item: HistoryItem): Markup {
  return html`<li class="th-row" role="listitem">
    <div class="th-type-icon th-type-${item.type}" aria-hidden="true"></div>
    <div class="th-row-main">
      <div class="th-row-title">${item.displayTitle}</div>
      <div class="th-row-meta">
        <span class="th-parties">${item.partiesLine}</span>
        <span class="th-time-wrap"><span class="th-status-dot ${statusClass(item.status)}"></span><span class="th-time">${item.time}</span></span>
      </div>
    </div>
  </li>`;
}

// The account's recent transfers, one entry per send batch, with an All / Sent / Received
// filter. The list is loaded at mount, on Refresh, and when the window is focused again
// after the list went stale or while it says "Not signed in".
export class TransferHistoryWindow extends WindowBase {
  filter: HistoryFilter = 'all';
  items: HistoryItem[] = [];
  error: string | null = null;
  loading = true;
  // When the last load ended; null until one has.
  #loadedAt: number | null = null;

  protected async onMount(root: HTMLElement): Promise<void> {
    markPageShell(root, 'transfer-history');
    await this.own(hideOnCloseRequest('[TransferHistory]'));
    await this.own(
      onFocusChanged((focused) => {
        if (focused) this.#reloadWhenStale();
      }),
    );
    renderInto(root, this.renderShell());
    this.attachListeners();
    void this.load();
  }

  renderShell(): Markup {
    return html`<div class="transfer-history-window">
      <div class="th-header">
        <h1>Transfer History</h1>
        <button type="button" id="th-refresh" class="th-refresh" title="Refresh">Refresh</button>
      </div>
      <div class="th-filters" id="th-filters">
        ${filters.map(
          (filter) =>
            html`<button type="button" class="th-chip${filter === this.filter ? ' th-chip-active' : ''}" data-filter="${filter}">${filterLabels[filter]}</button>`,
        )}
      </div>
      <div class="th-body" id="th-body">${this.bodyView()}</div>
    </div>`;
  }

  attachListeners(): void {
    const root = this.root!;
    const refresh = requireElement(root, 'th-refresh');
    const onRefresh = (): void => void this.load();
    refresh.addEventListener('click', onRefresh);
    this.disposables.addCallback(() => refresh.removeEventListener('click', onRefresh));

    const bar = requireElement(root, 'th-filters');
    const onFilter = (event: Event): void => {
      const chip = event.target instanceof Element ? event.target.closest('[data-filter]') : null;
      const value = chip?.getAttribute('data-filter');
      if (!(chip instanceof HTMLButtonElement) || !filters.includes(value as HistoryFilter)) return;
      this.filter = value as HistoryFilter;
      for (const other of bar.querySelectorAll('.th-chip')) {
        other.classList.toggle('th-chip-active', other === chip);
      }
      this.renderBody();
    };
    bar.addEventListener('click', onFilter);
    this.disposables.addCallback(() => bar.removeEventListener('click', onFilter));
  }

  // A later load supersedes an earlier one still running: only the newest one's outcome is
  // shown, whichever answer arrives last.
  async load(): Promise<void> {
    const run = this.beginRun();
    this.loading = true;
    this.error = null;
    this.renderBody();
    let items: HistoryItem[] = [];
    let error: string | null = null;
    try {
      const stored = await loadStoredSession();
      if (!stored) {
        error = SIGN_IN_REQUIRED;
      } else {
        const session = await ensureFreshSession(stored);
        const deviceRowId = await loadDeviceRowId();
        items = groupTransferHistory(await fetchTransfers(session, { limit: 80 }), deviceRowId);
      }
    } catch (failure) {
      error = errorMessageOf(failure);
    }
    if (!run.isCurrent()) return;
    this.items = items;
    this.error = error;
    this.loading = false;
    this.#loadedAt = Date.now();
    this.renderBody();
  }

  filteredItems(): HistoryItem[] {
    return this.filter === 'all' ? this.items : this.items.filter((item) => item.direction === this.filter);
  }

  renderBody(): void {
    const body = this.root?.querySelector('#th-body');
    if (body) renderInto(body, this.bodyView());
  }

  bodyView(): Markup {
    if (this.loading) return html`<div class="th-loading">Loading…</div>`;
    if (this.error === SIGN_IN_REQUIRED) {
      return emptyView('Not signed in', 'Open the menu bar popover and sign in to see your transfers.');
    }
    if (this.error !== null) return emptyView('Could not load history', this.error);
    const items = this.filteredItems();
    if (items.length === 0) return emptyView('No transfers', 'Sent and received items will appear here.');
    return html`<ul class="th-list" role="list">${items.map(rowView)}</ul>`;
  }

  // "Not signed in" is always worth a second look: asking costs one read of the store.
  #reloadWhenStale(): void {
    if (this.loading || this.#loadedAt === null) return;
    if (this.error === SIGN_IN_REQUIRED || Date.now() - this.#loadedAt >= STALE_AFTER_MS) void this.load();
  }
}
