import { escapeHtml } from '../../foundation/escape.ts';
import { openUrl } from '../../native/opener.ts';
import { hideOnCloseRequest } from '../../native/windows.ts';
import { getWebOrigin } from '../../services/build-settings.ts';
import { html, renderInto, requireElement, trustedMarkup, type Markup } from '../../ui/markup.ts';
import { reportError } from '../../ui/report-error.ts';
import { markPageShell } from '../../ui/page-shell.ts';
import { WindowBase } from '../../ui/window-base.ts';

export interface FaqEntry {
  q: string;
  a: string;
  icon: 'qr' | 'lock';
}

export const faqEntries: readonly FaqEntry[] = [
  {
    q: 'How do I connect a device?',
    a: 'Open Lumvo on your computer, scan the QR code with your phone, and your devices will be linked instantly.',
    icon: 'qr',
  },
  {
    q: 'Is my data encrypted?',
    a: 'Yes. All transfers are end-to-end encrypted. Only you and your linked devices can read the content.',
    icon: 'lock',
  },
];

function icon(size: number, stroke: string, width: number, drawing: string): Markup {
  return trustedMarkup(
    `<svg width="${size}" height="${size}" viewBox="0 0 24 24" fill="none" stroke="${stroke}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${drawing}</svg>`,
  );
}

const icons = {
  qr: icon(
    18,
    '#00d4ff',
    1.5,
    '<rect x="2" y="2" width="5" height="5" rx="1"/><rect x="17" y="2" width="5" height="5" rx="1"/>' +
      '<rect x="2" y="17" width="5" height="5" rx="1"/><rect x="17" y="17" width="5" height="5"/>' +
      '<path d="M19 19v1M20 19h1"/><rect x="7" y="7" width="10" height="10" rx="1"/>',
  ),
  lock: icon(18, '#00d4ff', 1.5, '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M7 11V7a5 5 0 0 1 10 0v4"/>'),
  globe: icon(20, '#00d4ff', 1.5, '<circle cx="12" cy="12" r="10"/><path d="M2 12h20"/><path d="M12 2a15 15 0 0 1 0 20a15 15 0 0 1 0-20"/>'),
  chat: icon(
    24,
    '#00d4ff',
    1.5,
    '<path d="M4 4h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H8l-5 4V6a2 2 0 0 1 1-2z"/><path d="M8 11h.01M12 11h.01M16 11h.01"/>',
  ),
  arrow: icon(16, '#5a6578', 2, '<path d="M5 12h14M13 6l6 6-6 6"/>'),
  chevron: icon(18, '#5a6578', 2, '<path d="M9 6l6 6-6 6"/>'),
} as const;

// The help window: a link to the full help pages, the frequently asked questions and a link
// to the contact page, both opened in the default browser.
export class HelpWindow extends WindowBase {
  protected async onMount(root: HTMLElement): Promise<void> {
    markPageShell(root, 'help');
    await this.own(hideOnCloseRequest('[Help]'));
    renderInto(root, this.render());
    this.attachListeners();
  }

  escapeHtml(value: string | null | undefined): string {
    return escapeHtml(value);
  }

  render(): Markup {
    const faq = faqEntries.map(
      (entry, index) => html`<div class="help-faq-item${index > 0 ? ' help-faq-item-border' : ''}">
        <div class="help-faq-icon-box" aria-hidden="true">${icons[entry.icon]}</div>
        <div class="help-faq-text">
          <div class="help-faq-q">${trustedMarkup(this.escapeHtml(entry.q))}</div>
          <div class="help-faq-a">${trustedMarkup(this.escapeHtml(entry.a))}</div>
        </div>
      </div>`,
    );
    return html`<div class="help-window">
      <div class="help-scroll">
        <div class="help-content">
          <div class="help-quick-actions">
            <button type="button" id="help-open-full" class="help-quick-action">
              <span class="help-quick-action-icon" aria-hidden="true">${icons.globe}</span>
              <span class="help-quick-action-label">View Full Help Center</span>
              <span class="help-quick-action-arrow" aria-hidden="true">${icons.arrow}</span>
            </button>
          </div>
          <h2 class="help-section-title">Frequently Asked Questions</h2>
          <div class="help-faq-list">${faq}</div>
          <h2 class="help-section-title">Need More Help?</h2>
          <button type="button" id="help-send-feedback" class="help-contact-card">
            <div class="help-contact-icon-box" aria-hidden="true">${icons.chat}</div>
            <div class="help-contact-copy">
              <div class="help-contact-title">Send Feedback</div>
              <div class="help-contact-desc">Report an issue or suggest a feature</div>
            </div>
            <span class="help-contact-chevron" aria-hidden="true">${icons.chevron}</span>
          </button>
          <div class="help-scroll-pad" aria-hidden="true"></div>
        </div>
      </div>
    </div>`;
  }

  attachListeners(): void {
    const root = this.root!;
    for (const [id, path] of [
      ['help-open-full', '/help'],
      ['help-send-feedback', '/contact'],
    ] as const) {
      const button = requireElement(root, id);
      const onClick = (): void => void this.#open(path);
      button.addEventListener('click', onClick);
      this.disposables.addCallback(() => button.removeEventListener('click', onClick));
    }
  }

  async #open(path: string): Promise<void> {
    try {
      await openUrl(`${getWebOrigin()}${path}`);
    } catch (error) {
      await reportError(error).catch((failure: unknown) => console.error('[Help] could not report:', error, failure));
    }
  }
}
