// Escaping for generated markup. The ampersand goes first so that the entities made by the
// later replacements are not escaped again. Apostrophes stay: generated markup quotes
// attribute values with double quotes only.
//
// The web API may answer null where a name or an e-mail address is expected; such a value
// renders as nothing instead of throwing and blanking the whole view.
export function escapeHtml(value: string | null | undefined): string {
  if (value === null || value === undefined) {
    return '';
  }
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
