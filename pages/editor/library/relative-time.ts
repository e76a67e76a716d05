import { locale, t } from '../../shared/i18n';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** When a drawing was last opened, as the start screen says it. */
export function relativeTime(openedAt: number, now: number = Date.now()): string {
  const age = Math.max(0, now - openedAt);
  if (age < MINUTE) return t('launcher.timeJustNow');
  if (age < HOUR) return t('launcher.timeMinutes', { n: Math.floor(age / MINUTE) });
  if (age < DAY) return t('launcher.timeHours', { n: Math.floor(age / HOUR) });
  if (age < 2 * DAY) return t('launcher.timeYesterday');
  return new Date(openedAt).toLocaleDateString(locale(), { month: 'numeric', day: 'numeric' });
}
