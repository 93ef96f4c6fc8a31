import {
  APP_SETTINGS_KEY,
  readAppSettings,
  serializeAppSettings,
  type AppSettings,
} from '../../foundation/settings.ts';
import { getDeviceInfo } from '../../native/commands.ts';
import { currentWindow, hideOnCloseRequest } from '../../native/windows.ts';
import { html, renderInto, requireElement, type Markup } from '../../ui/markup.ts';
import { markPageShell } from '../../ui/page-shell.ts';
import { WindowBase } from '../../ui/window-base.ts';

type SwitchField = 'launchAtLogin' | 'showNotifications' | 'autoDownload';

const switches: readonly { id: string; field: SwitchField }[] = [
  { id: 'launch-at-login', field: 'launchAtLogin' },
  { id: 'show-notifications', field: 'showNotifications' },
  { id: 'auto-download', field: 'autoDownload' },
];

// Web storage may be switched off or full; the window then works from its defaults and
// keeps the user's changes for this run only.
function readStoredSettings(): AppSettings {
  try {
    return readAppSettings(window.localStorage.getItem(APP_SETTINGS_KEY));
  } catch (error) {
    console.warn('[Settings] stored settings unreadable:', error);
    return readAppSettings(null);
  }
}

function settingRow(label: string, description: Markup | string, control: Markup | string = ''): Markup {
  return html`<div class="setting-item">
    <div class="setting-info"><div class="setting-label">${label}</div>${description}</div>
    ${control}
  </div>`;
}

function description(text: string): Markup {
  return html`<div class="setting-desc">${text}</div>`;
}

function toggle(id: string, on: boolean): Markup {
  return html`<label class="toggle"><input type="checkbox" id="${id}"${on ? html` checked` : ''}><span class="toggle-slider"></span></label>`;
}

function compactButton(id: string, label: string): Markup {
  return html`<button type="button" class="settings-btn settings-btn-secondary settings-btn-compact" id="${id}">${label}</button>`;
}

// The settings record with its three switches, the download location, the version and this
// computer's name. The window starts from the stored record, so a restart shows the user's
// choices and a switch change keeps every other stored field.
export class SettingsWindow extends WindowBase {
  settings: AppSettings = readStoredSettings();

  protected async onMount(root: HTMLElement): Promise<void> {
    markPageShell(root, 'settings');
    await this.own(hideOnCloseRequest('[Settings]'));
    renderInto(root, this.render());
    this.attachListeners();
    void this.loadSettings();
  }

  render(): Markup {
    const { settings } = this;
    return html`<div class="settings-window">
      <div class="settings-header"><h1>Settings</h1></div>
      <div class="settings-content">
        <div class="settings-section">
          <div class="section-title">General</div>
          ${settingRow('Launch at Login', description('Start Lumvo when you log in'), toggle('launch-at-login', settings.launchAtLogin))}
          ${settingRow('Notifications', description('Show notifications for new transfers'), toggle('show-notifications', settings.showNotifications))}
        </div>
        <div class="settings-section">
          <div class="section-title">Transfers</div>
          ${settingRow('Auto Download', description('Automatically save received files'), toggle('auto-download', settings.autoDownload))}
          ${settingRow('Download Location', description('Where files are saved'), compactButton('change-download-path', settings.downloadPath))}
        </div>
        <div class="settings-section">
          <div class="section-title">About</div>
          ${settingRow('Version', description('Lumvo v0.1.0'))}
          ${settingRow('Check for Updates', description('Lumvo is up to date'), compactButton('check-updates', 'Check'))}
          ${settingRow('Device Name', html`<div class="setting-desc" id="device-name">Loading...</div>`)}
        </div>
      </div>
      <div class="settings-footer">
        <button type="button" class="settings-btn settings-btn-primary" id="done-btn">Done</button>
      </div>
    </div>`;
  }

  attachListeners(): void {
    const root = this.root!;
    const on = (id: string, type: string, listener: (event: Event) => void): void => {
      const element = requireElement(root, id);
      element.addEventListener(type, listener);
      this.disposables.addCallback(() => element.removeEventListener(type, listener));
    };
    for (const { id, field } of switches) {
      on(id, 'change', (event) => {
        this.settings[field] = (event.target as HTMLInputElement).checked;
        this.saveSettings();
      });
    }
    on('change-download-path', 'click', () => console.log('Change download path'));
    on('check-updates', 'click', () => console.log('Check for updates'));
    on('done-btn', 'click', () => {
      currentWindow()
        .hide()
        .catch((error: unknown) => console.error('[Settings] hide failed:', error));
    });
  }

  async loadSettings(): Promise<void> {
    try {
      const info = await getDeviceInfo();
      const element = this.root?.querySelector('#device-name');
      if (element) element.textContent = info.name;
    } catch (error) {
      console.error('Failed to load device info:', error);
    }
  }

  // A storage failure leaves the switch as the user set it; the choice then lasts for this
  // run only.
  saveSettings(): void {
    try {
      window.localStorage.setItem(APP_SETTINGS_KEY, serializeAppSettings(this.settings));
    } catch (error) {
      console.warn('[Settings] could not store the settings:', error);
    }
  }
}
