export { downloadDir, homeDir, join, basename, dirname } from '../../../framework/js/path.ts';
