import { WindowBase } from './window-base.ts';

// Stands for a window whose view is not built yet: it renders an empty root.
export class PlaceholderWindow extends WindowBase {
  protected async onMount(root: HTMLElement): Promise<void> {
    root.replaceChildren();
  }
}
