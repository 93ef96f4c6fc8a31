import { invoke } from '../core.ts';

// Ends the whole application with `code`.
export function exit(code = 0): Promise<void> {
  return invoke('plugin:process|exit', { code });
}

// Starts the application anew with the same arguments, then ends this process.
export function relaunch(): Promise<void> {
  return invoke('plugin:process|restart');
}
