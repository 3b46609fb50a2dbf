/**
 * Provides the page's services and stores (`shell/services`, whose hooks read them) and the
 * frame's context, which the frame's own controls read.
 */
import { useMemo, type ReactNode } from 'react';
import { FrameProvider, type Frame } from '../shell/frame';
import { flushOpenDocuments } from '../shell/openDocuments';
import { ServicesProvider, type Services, type Stores } from '../shell/services';

export function AppProvider({ services, stores, children }: { services: Services; stores: Stores; children: ReactNode }) {
  const frame = useMemo<Frame>(
    () => ({
      platform: services.platform,
      settings: stores.settings,
      work: { session: () => stores.workspace.getState().session, flushAllDocs: flushOpenDocuments },
    }),
    [services, stores],
  );
  return (
    <ServicesProvider services={services} stores={stores}>
      <FrameProvider frame={frame}>{children}</FrameProvider>
    </ServicesProvider>
  );
}

/** One function calling, in order, each argument that is a function, with the same arguments. */
export function combineHandlers<A extends unknown[]>(...handlers: unknown[]): (...args: A) => void {
  return (...args: A) => {
    for (const handler of handlers) {
      if (typeof handler === 'function') (handler as (...a: A) => void)(...args);
    }
  };
}
