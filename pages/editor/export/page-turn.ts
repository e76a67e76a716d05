/** Hands the page back to input and painting between slices of work. */
export type Yielder = () => Promise<void>;

export const yieldToPage: Yielder = () => new Promise((resolve) => setTimeout(resolve, 0));
