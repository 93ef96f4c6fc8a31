// What a window shows when it cannot start: the error as plain text in place of the whole
// page, so markup characters in it are shown, not interpreted. The block carries its own
// background: on the transparent popover page the text would otherwise float unreadably
// over whatever lies behind the window.
export const failureViewClass = 'boot-failure';

export function showFailureView(error: unknown, doc: Document = document): void {
  console.error(error);
  const block = doc.createElement('pre');
  block.className = failureViewClass;
  block.textContent = error instanceof Error ? `Error: ${error.message}` : String(error);
  doc.body.replaceChildren(block);
}
