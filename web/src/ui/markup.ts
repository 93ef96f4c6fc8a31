// Markup built from template literals that escape every inserted value by default. Only
// another Markup (a nested template, or `trustedMarkup` for fixed markup of our own) goes in
// unescaped, so a name or an error text can never turn into elements.
import { escapeHtml } from '../foundation/escape.ts';

export class Markup {
  constructor(readonly text: string) {}
  toString(): string {
    return this.text;
  }
}

export type MarkupValue = Markup | string | number | boolean | null | undefined | readonly MarkupValue[];

function render(value: MarkupValue): string {
  if (value instanceof Markup) {
    return value.text;
  }
  if (Array.isArray(value)) {
    return value.map(render).join('');
  }
  if (value === null || value === undefined || value === false) {
    return '';
  }
  return escapeHtml(String(value));
}

export function html(strings: TemplateStringsArray, ...values: MarkupValue[]): Markup {
  let out = strings[0]!;
  for (let i = 0; i < values.length; i += 1) {
    out += render(values[i]!) + strings[i + 1]!;
  }
  return new Markup(out);
}

// Fixed markup of our own (icons, for instance), inserted as it stands.
export function trustedMarkup(text: string): Markup {
  return new Markup(text);
}

// Replaces the content of `element` with `markup`.
export function renderInto(element: Element, markup: Markup): void {
  element.innerHTML = markup.text;
}

// The element with `id` below `root`, or an error naming the missing id.
export function requireElement<T extends HTMLElement = HTMLElement>(root: ParentNode, id: string): T {
  const found = root.querySelector(`#${CSS.escape(id)}`);
  if (!found) {
    throw new Error(`missing element #${id}`);
  }
  return found as T;
}
