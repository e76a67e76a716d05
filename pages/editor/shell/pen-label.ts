import { t } from '../../shared/i18n';

/** "Pen · Marker"; the normal brush is the pen itself, named once. */
export function penLabel(brushKind: string): string {
  const pen = t('tool.pen');
  const brush = t(`brush.${brushKind}`);
  return brush === pen ? pen : `${pen} · ${brush}`;
}
