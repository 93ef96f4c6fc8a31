// The usual set-up of a front-end case: a lumvo-backend on the built port, a desktop
// session of its own, and the application in it. `app` may be replaced (a restart).
import { App } from './app.mjs';
import { Backend } from './backend.mjs';
import { Desktop } from './desktop.mjs';

export async function startFrontEnd({ backend: backendOptions, args = [] } = {}) {
  const setup = { backend: null, desktop: null, app: null };
  setup.stop = async () => {
    await setup.app?.quit();
    await setup.desktop?.close();
    await setup.backend?.stop();
  };
  try {
    setup.backend = await Backend.start(backendOptions);
    setup.desktop = await Desktop.create();
    setup.app = await App.start(args, { desktop: setup.desktop });
  } catch (error) {
    await setup.stop();
    throw error;
  }
  return setup;
}
