// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';

import { html, renderInto, trustedMarkup } from './markup.ts';

describe('html', () => {
  it('escapes every inserted value and keeps the fixed markup', () => {
    const name = '<img src=x onerror=alert(1)>';
    const email = '" autofocus onfocus="x';
    const markup = html`<p class="name">${name}</p><input value="${email}">`;
    expect(markup.text).toBe(
      '<p class="name">&lt;img src=x onerror=alert(1)&gt;</p><input value="&quot; autofocus onfocus=&quot;x">',
    );
    const root = document.createElement('div');
    renderInto(root, markup);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('input')?.getAttribute('value')).toBe(email);
  });

  it('nests templates and lists without escaping them twice, and drops missing values', () => {
    const rows = ['a&b', 'c'].map((name) => html`<li>${name}</li>`);
    expect(html`<ul>${rows}</ul>${null}${undefined}${false}${0}`.text).toBe('<ul><li>a&amp;b</li><li>c</li></ul>0');
    expect(html`${trustedMarkup('<svg></svg>')}`.text).toBe('<svg></svg>');
  });
});
