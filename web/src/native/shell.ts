// The shell plugin: a URL handed to the desktop's default handler for its scheme (the
// receive window sends only http and https links).
export { open as openWithShell } from '../../../framework/js/plugins/shell.ts';
