// Windows with a page-wide background mark the document element, the body and the root with
// "is-<label>-shell"; backgrounds.css draws the background from that class.
export function markPageShell(root: HTMLElement, label: string): void {
  for (const element of [root.ownerDocument.documentElement, root.ownerDocument.body, root]) {
    element.classList.add(`is-${label}-shell`);
  }
}
