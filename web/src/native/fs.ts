export { exists, mkdir, readFile, readTextFile, stat, writeFile, writeTextFile } from '../../../framework/js/plugins/fs.ts';
