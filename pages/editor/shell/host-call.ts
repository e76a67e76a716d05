import { invoke } from '../../shared/host';

/** A failure the host reported: shown as its own text, without the "Error: " of page faults. */
export class HostError extends Error {
  override name = 'HostError';
}

export async function hostCall<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    throw new HostError(error instanceof Error ? error.message : String(error));
  }
}
