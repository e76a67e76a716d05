/** Why one record could not be read; never shown to the user. */
export class RecordError extends Error {}
