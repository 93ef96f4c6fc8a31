import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `receive` until its view is built.
export class ReceiveWindow extends PlaceholderWindow {}
