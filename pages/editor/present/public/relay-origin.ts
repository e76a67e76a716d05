declare const __QUILLMARK_RELAY_ORIGIN__: string | undefined;

/** The relay service's base address: a build setting (QUILLMARK_RELAY_HOST), the same one the content security policy allows. */
export const RELAY_ORIGIN: string = typeof __QUILLMARK_RELAY_ORIGIN__ === 'string' ? __QUILLMARK_RELAY_ORIGIN__ : 'https://relay.quillmark.app';
