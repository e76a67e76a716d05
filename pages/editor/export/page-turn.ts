/** Hands the page back to input and painting between slices of work. */
export type Yielder = () => Promise<void>;

// A message task rather than a 0 ms timer: nested timers wait at least 4 ms,
// a third again on top of every 12 ms slice, while input and painting get
// their turn between tasks either way.
const channel = new MessageChannel();
const waiting: (() => void)[] = [];
channel.port1.onmessage = () => waiting.shift()?.();

export const yieldToPage: Yielder = () => new Promise((resolve) => {
  waiting.push(resolve);
  channel.port2.postMessage(null);
});
