/**
 * The one path by which buttons, menu items, the host's `file-menu` event and
 * the key map run named actions. An action's failure goes to the message
 * strip; nothing runs while a document dialog is open.
 */
export interface Action {
  name: string;
  perform(): unknown;
  /** Shortcut glyphs shown next to the action's label, for example "⌘S". */
  keys?: string;
}

export interface DispatcherHooks {
  documentDialogOpen(): boolean;
  report(error: unknown): void;
}

export class ActionDispatcher {
  private readonly actions = new Map<string, Action>();

  constructor(private readonly hooks: DispatcherHooks) {}

  register(...actions: Action[]): void {
    for (const action of actions) this.actions.set(action.name, action);
  }

  /** Parameterised families ("tool:pen") fall back to their prefix's action with the argument. */
  private readonly families = new Map<string, (argument: string) => unknown>();

  registerFamily(prefix: string, perform: (argument: string) => unknown): void {
    this.families.set(prefix, perform);
  }

  has(name: string): boolean {
    return this.resolve(name) !== null;
  }

  get(name: string): Action | undefined {
    return this.actions.get(name);
  }

  private resolve(name: string): (() => unknown) | null {
    const action = this.actions.get(name);
    if (action) return () => action.perform();
    const colon = name.indexOf(':');
    if (colon > 0) {
      const family = this.families.get(name.slice(0, colon));
      if (family) return () => family(name.slice(colon + 1));
    }
    return null;
  }

  /**
   * Runs the action; resolves false when it is unknown or refused. A failure
   * (thrown or rejected) is reported, and the call still counts as handled.
   */
  async run(name: string): Promise<boolean> {
    const perform = this.resolve(name);
    if (!perform || this.hooks.documentDialogOpen()) return false;
    try {
      await perform();
    } catch (error) {
      this.hooks.report(error);
    }
    return true;
  }
}
