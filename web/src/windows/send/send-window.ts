import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `send` until its view is built.
export class SendWindow extends PlaceholderWindow {}
