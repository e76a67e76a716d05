// Chromium: the engine on a bare full-window canvas.
import { bareEngine } from '../lib/bare-engine';
import { measure, type EngineFigures } from './figures';

export async function run(counts: number[], frames: number): Promise<EngineFigures[]> {
  const engine = bareEngine('inset:0');
  try {
    return await measure(engine, counts, frames);
  } finally {
    engine.dispose();
  }
}
