export { openPath, openUrl } from '../../../framework/js/plugins/opener.ts';
