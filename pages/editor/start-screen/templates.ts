import type { TranslationKey } from '../../shared/i18n';
import type { TemplateCategory as Category } from '../templates/catalogue';

export type TemplateCategory = 'all' | Category;

export const TEMPLATE_CATEGORIES: { category: TemplateCategory; key: TranslationKey }[] = [
  { category: 'all', key: 'launcher.catAll' },
  { category: 'work', key: 'launcher.catWork' },
  { category: 'paper', key: 'launcher.catPaper' },
  { category: 'flow', key: 'launcher.catFlow' },
  { category: 'present', key: 'launcher.catPresent' },
  { category: 'sample', key: 'launcher.catSample' },
];
