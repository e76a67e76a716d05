import { invoke } from '../../shared/host';

/** A failure the host reported: shown as its own text, without the "Error: " of page faults. */
export class HostError extends Error {
  override name = 'HostError';
}

export function hostCall<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return asHostAnswer(invoke<T>(cmd, args));
}

/** A command's answer with its failure as a HostError. */
export async function asHostAnswer<T>(answer: Promise<T>): Promise<T> {
  try {
    return await answer;
  } catch (error) {
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
}
