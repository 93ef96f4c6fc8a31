import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `transfer-history` until its view is built.
export class TransferHistoryWindow extends PlaceholderWindow {}
