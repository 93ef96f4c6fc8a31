export { exit } from '../../../framework/js/plugins/process.ts';
