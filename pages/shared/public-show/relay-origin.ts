declare const __QUILLMARK_RELAY_ORIGIN__: string | undefined;

/** The build's relay service (QUILLMARK_RELAY_HOST): the default of the `relayAddress` setting. */
export const RELAY_ORIGIN: string = typeof __QUILLMARK_RELAY_ORIGIN__ === 'string' ? __QUILLMARK_RELAY_ORIGIN__ : 'https://relay.quillmark.app';
