/**
 * The listeners added to the editor's element, taken off again once the editor is gone. The view
 * leaves one there in WebKit (an empty input listener whose closure holds the view), and the page
 * shown next can hold the element (a focus scope keeps the element that had the focus as it was
 * drawn): the element would then keep the whole editor, its document and its shared document.
 */
type Added = [type: string, listener: EventListenerOrEventListenerObject, options: boolean | EventListenerOptions | undefined];

export function keepListenersOf(element: HTMLElement): () => void {
  const added: Added[] = [];
  const own = element.addEventListener.bind(element);
  element.addEventListener = (type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | AddEventListenerOptions) => {
    if (listener === null) return;
    added.push([type, listener, typeof options === 'object' ? { capture: options.capture === true } : options]);
    own(type, listener, options);
  };
  return () => {
    delete (element as { addEventListener?: unknown }).addEventListener;
    for (const [type, listener, options] of added.splice(0)) element.removeEventListener(type, listener, options);
  };
}
