import { PlaceholderWindow } from '../../ui/placeholder-window.ts';

// Mounted in the window labelled `qr-pairing` until its view is built.
export class QRPairingWindow extends PlaceholderWindow {}
