// The page-side API of the framework. Plugins' modules live in ./plugins/.
export * from './core.ts';
export * from './event.ts';
export * from './window.ts';
export * from './webview-window.ts';
export * as path from './path.ts';
export * as app from './app.ts';
