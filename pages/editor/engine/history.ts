export const MAX_UNDO = 100;

/** Undo and redo stacks of canvas states. */
export class UndoHistory<State = string> {
  private undoStack: State[] = [];
  private redoStack: State[] = [];

  /** `same` tells a repeat of the top from a new state. */
  constructor(private readonly same: (a: State, b: State) => boolean = (a, b) => a === b) {}

  get undoDepth(): number { return this.undoStack.length; }
  get redoDepth(): number { return this.redoStack.length; }

  /** Records the state before an edit; a repeat of the top is not stored twice. */
  push(state: State): void {
    const top = this.undoStack[this.undoStack.length - 1];
    if (top === undefined || !this.same(top, state)) {
      this.undoStack.push(state);
      if (this.undoStack.length > MAX_UNDO) this.undoStack.splice(0, this.undoStack.length - MAX_UNDO);
    }
    this.redoStack = [];
  }

  /** Swaps `current` for the previous state, or returns null with nothing to undo. */
  undo(current: State): State | null {
    const state = this.undoStack.pop();
    if (state === undefined) return null;
    this.redoStack.push(current);
    return state;
  }

  redo(current: State): State | null {
    const state = this.redoStack.pop();
    if (state === undefined) return null;
    this.undoStack.push(current);
    return state;
  }

  clearRedo(): void { this.redoStack = []; }

  clear(): void {
    this.undoStack = [];
    this.redoStack = [];
  }
}
