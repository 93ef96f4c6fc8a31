export { setDockVisibility } from '../../../framework/js/app.ts';
