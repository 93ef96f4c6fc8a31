export { platform } from '../../../framework/js/plugins/os.ts';
