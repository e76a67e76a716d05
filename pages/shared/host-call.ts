import type { CommandName, ResultOf } from './channel';
import { invoke, type ArgsParameter } from './host';

/** A failure the host reported: shown as its own text, without the "Error: " of page faults. */
export class HostError extends Error {
  override name = 'HostError';
}

export function hostCall<K extends CommandName>(cmd: K, ...args: ArgsParameter<K>): Promise<ResultOf<K>> {
  return asHostAnswer(invoke(cmd, ...args));
}

/** A command's answer with its failure as a HostError. */
export async function asHostAnswer<T>(answer: Promise<T>): Promise<T> {
  try {
    return await answer;
  } catch (error) {
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
}
