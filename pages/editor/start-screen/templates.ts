import type { TranslationKey } from '../../shared/i18n';

export type TemplateCategory = 'all' | 'work' | 'paper' | 'flow' | 'present' | 'sample';

export const TEMPLATE_CATEGORIES: { category: TemplateCategory; key: TranslationKey }[] = [
  { category: 'all', key: 'launcher.catAll' },
  { category: 'work', key: 'launcher.catWork' },
  { category: 'paper', key: 'launcher.catPaper' },
  { category: 'flow', key: 'launcher.catFlow' },
  { category: 'present', key: 'launcher.catPresent' },
  { category: 'sample', key: 'launcher.catSample' },
];

/** A template card: what it is called, where it is filed, and the action that opens it. */
export interface TemplateCard {
  id: string;
  title: TranslationKey;
  description: TranslationKey;
  category: Exclude<TemplateCategory, 'all'>;
  paper: string;
  /** Shown in the recent section's quick-start strip. */
  quickStart: boolean;
  action: string;
}

/** The templates the editor can open today; the template gallery adds its own. */
export const TEMPLATES: TemplateCard[] = [
  {
    id: 'sample-wave', title: 'launcher.tpl.sampleWave', description: 'launcher.tpl.sampleWaveDesc',
    category: 'sample', paper: 'paper', quickStart: true, action: 'launcher-example',
  },
];
