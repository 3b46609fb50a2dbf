/**
 * STUB of the document registry's "flush all" (owner: documents and the screenplay editor).
 * No Yjs document is opened through a registry yet, so there is nothing to write.
 */
export async function flushAllDocs(): Promise<void> {}
