import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `main` until its view is built.
export class MenuWindow extends PlaceholderWindow {}
