/** STUB of the cloud adapter (owner: cloud projects and transfer, `ui/cloud/`): no operations yet. */
export interface CloudAdapter {
  readonly available: boolean;
}

export function createCloudAdapter(): CloudAdapter {
  return { available: true };
}
