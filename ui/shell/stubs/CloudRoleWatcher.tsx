/** STUB of the cloud role watcher (owner: cloud projects and transfer): watches nothing yet. */
export function CloudRoleWatcher() {
  return null;
}
