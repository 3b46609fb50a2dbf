/** STUB of the command palette (owner: documents and the screenplay editor): an empty marker. */
export default function CommandPalette() {
  return <div data-stub="command-palette" hidden />;
}
