import { bootSettings } from './boot';

void bootSettings(document);
