import { invoke } from './core.ts';

export const getVersion = (): Promise<string> => invoke('plugin:app|version');
export const getName = (): Promise<string> => invoke('plugin:app|name');
export const getIdentifier = (): Promise<string> => invoke('plugin:app|identifier');
export const getFrameworkVersion = (): Promise<string> => invoke('plugin:app|framework_version');

// Shows or hides the Dock icon where the platform has a Dock; elsewhere it succeeds and
// changes nothing.
export async function setDockVisibility(visible: boolean): Promise<void> {
  await invoke('plugin:app|set_dock_visibility', { visible });
}
