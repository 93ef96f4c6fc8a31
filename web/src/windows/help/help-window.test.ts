// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../native/windows.ts', () => ({ hideOnCloseRequest: vi.fn(async () => async () => {}) }));
vi.mock('../../native/opener.ts', () => ({ openUrl: vi.fn(async () => {}) }));
vi.mock('../../ui/report-error.ts', () => ({ reportError: vi.fn(async () => {}) }));

const windows = await import('../../native/windows.ts');
const { openUrl } = await import('../../native/opener.ts');
const { reportError } = await import('../../ui/report-error.ts');
const { HelpWindow, faqEntries } = await import('./help-window.ts');

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function mounted() {
  document.body.innerHTML = '<div id="app"></div>';
  await new HelpWindow().mount(document.getElementById('app')!);
}

const click = (id: string) => document.querySelector<HTMLButtonElement>(`#${id}`)!.click();

beforeEach(() => vi.stubEnv('LUMVO_WEB_ORIGIN', 'https://web.test/'));
afterEach(() => {
  vi.unstubAllEnvs();
  vi.clearAllMocks();
});

describe('HelpWindow', () => {
  it('lists the questions in order, only the second with a top border, and hides on close', async () => {
    await mounted();
    const items = [...document.querySelectorAll('.help-faq-item')];
    expect(items.map((item) => item.querySelector('.help-faq-q')!.textContent)).toEqual(faqEntries.map((entry) => entry.q));
    expect(items.map((item) => item.querySelector('.help-faq-a')!.textContent)).toEqual(faqEntries.map((entry) => entry.a));
    expect(items.map((item) => item.classList.contains('help-faq-item-border'))).toEqual([false, true]);
    expect(document.documentElement.classList.contains('is-help-shell')).toBe(true);
    expect(windows.hideOnCloseRequest).toHaveBeenCalledOnce();
  });

  it.each([
    ['help-open-full', 'https://web.test/help'],
    ['help-send-feedback', 'https://web.test/contact'],
  ])('%s opens %s in the default browser', async (id, url) => {
    await mounted();
    click(id);
    await flush();
    expect(openUrl).toHaveBeenCalledWith(url);
    expect(reportError).not.toHaveBeenCalled();
  });

  it('reports a refused link and an unset web origin', async () => {
    await mounted();
    vi.mocked(openUrl).mockRejectedValueOnce('url not allowed by scope');
    click('help-open-full');
    await flush();
    expect(reportError).toHaveBeenLastCalledWith('url not allowed by scope');

    vi.stubEnv('LUMVO_WEB_ORIGIN', '');
    click('help-send-feedback');
    await flush();
    expect(reportError).toHaveBeenLastCalledWith(new Error('LUMVO_WEB_ORIGIN is not set'));
    expect(openUrl).toHaveBeenCalledOnce();
  });
});
