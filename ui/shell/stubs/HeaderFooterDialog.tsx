/** STUB of the header and footer dialog (owner: documents and the screenplay editor). */
export function HeaderFooterDialog(_props: { onClose: () => void }) {
  return <div data-stub="header-footer" hidden />;
}
