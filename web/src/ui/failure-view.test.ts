// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';

import { showFailureView } from './failure-view.ts';

describe('showFailureView', () => {
  it('replaces the whole body with the error as text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    document.body.innerHTML = '<div id="app"><p>view</p></div>';
    showFailureView(new Error('<i>bad</i> label'));
    expect(document.body.children).toHaveLength(1);
    const block = document.body.firstElementChild!;
    expect(block.tagName).toBe('PRE');
    expect(block.className).toBe('boot-failure');
    expect(block.textContent).toBe('Error: <i>bad</i> label');
    expect(document.querySelector('i')).toBeNull();
    showFailureView('plain text');
    expect(document.body.textContent).toBe('plain text');
    vi.restoreAllMocks();
  });
});
