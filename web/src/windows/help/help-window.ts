import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `help` until its view is built.
export class HelpWindow extends PlaceholderWindow {}
