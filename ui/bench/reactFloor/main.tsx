/**
 * The page of the start-up benchmark's React floor (bench/host-startup.sh): the production build
 * of React renders one paragraph at once, and the page asks to be shown after two animation
 * frames, as the minimal window's one-line page does. Set beside the program, it tells how much
 * of the page's start the React runtime takes on its own.
 */
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

declare global {
  interface Window {
    webkit?: { messageHandlers: { show: { postMessage(message: string): void } } };
  }
}

const root = createRoot(document.getElementById('root') as HTMLElement);
flushSync(() => root.render(<p>Quillhaven</p>));
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit?.messageHandlers.show.postMessage('')));
