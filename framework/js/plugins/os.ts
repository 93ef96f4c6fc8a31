import { invoke } from '../core.ts';

export const platform = (): Promise<string> => invoke('plugin:os|platform');
export const type = (): Promise<string> => invoke('plugin:os|os_type');
export const family = (): Promise<string> => invoke('plugin:os|family');
export const arch = (): Promise<string> => invoke('plugin:os|arch');
export const version = (): Promise<string> => invoke('plugin:os|version');
// A BCP 47 tag such as "en-US", or null when the system names none.
export const locale = (): Promise<string | null> => invoke('plugin:os|locale');
export const exeExtension = (): Promise<string> => invoke('plugin:os|exe_extension');
