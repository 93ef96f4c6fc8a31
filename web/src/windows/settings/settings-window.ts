import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `settings` until its view is built.
export class SettingsWindow extends PlaceholderWindow {}
