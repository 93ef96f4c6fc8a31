export {
  message,
  open,
  save,
  type DialogFilter,
  type MessageDialogOptions,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from '../../../framework/js/plugins/dialog.ts';
