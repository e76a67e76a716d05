// Shortcut glyphs are a macOS convention; every other desktop spells keys out.
// Windows additionally names its file manager in the reveal items.

export type Platform = 'mac' | 'windows' | 'linux';

export function detectPlatform(): Platform {
  const nav = globalThis.navigator as (Navigator & { userAgentData?: { platform?: string } }) | undefined;
  const hint = `${nav?.userAgentData?.platform ?? ''} ${nav?.platform ?? ''} ${nav?.userAgent ?? ''}`;
  if (/mac|iphone|ipad/i.test(hint)) return 'mac';
  if (/win/i.test(hint)) return 'windows';
  return 'linux';
}

export function spellsOutShortcuts(platform: Platform): boolean {
  return platform !== 'mac';
}
