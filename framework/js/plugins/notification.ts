import { invoke } from '../core.ts';

export interface NotificationOptions {
  title: string;
  body?: string;
}

// The desktop asks no permission: both answer "granted".
export function isPermissionGranted(): Promise<boolean> {
  return invoke('plugin:notification|is_permission_granted');
}

export function requestPermission(): Promise<'granted' | 'denied' | 'default'> {
  return invoke('plugin:notification|request_permission');
}

export function sendNotification(options: NotificationOptions | string): Promise<void> {
  const fields = typeof options === 'string' ? { title: options } : options;
  return invoke('plugin:notification|notify', { options: fields });
}
