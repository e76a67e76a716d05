/** The frame of every modal editor dialog: a backdrop holding the dialog box, labelled by its title. */
export function dialogFrame(className: string, role: 'dialog' | 'alertdialog', titleId: string): {
  backdrop: HTMLDivElement; dialog: HTMLDivElement; title: HTMLHeadingElement;
} {
  const backdrop = document.createElement('div');
  backdrop.className = 'dialog-backdrop';
  const dialog = document.createElement('div');
  dialog.className = `dialog ${className}`;
  dialog.setAttribute('role', role);
  dialog.setAttribute('aria-modal', 'true');
  const title = document.createElement('h2');
  title.id = titleId;
  dialog.setAttribute('aria-labelledby', titleId);
  backdrop.append(dialog);
  return { backdrop, dialog, title };
}
