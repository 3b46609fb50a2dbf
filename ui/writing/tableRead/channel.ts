/**
 * The table read's channel over a project's structure document: the records in its map
 * `tableReads` by script id, and the devices' announcements in its presence state.
 */
import type { Awareness } from 'y-protocols/awareness';
import type * as Y from 'yjs';
import { readDevice, readTableReading, tableReadingValue, type Device, type ReaderAnnouncement, type TableReading } from './records';

export interface TableReadChannel {
  read(): TableReading | null;
  write(reading: TableReading | null): void;
  readonly live: boolean;
  devices(): Device[];
  announce(value: ReaderAnnouncement | null): void;
  onReading(listener: () => void): () => void;
  onDevices(listener: () => void): () => void;
}

export const tableReadsMap = 'tableReads';

export function createTableReadChannel(doc: Y.Doc, awareness: Awareness | null, documentId: string, now: () => number = () => Date.now()): TableReadChannel {
  const map = doc.getMap<unknown>(tableReadsMap);
  return {
    read: () => readTableReading(map.get(documentId), now()),
    write(reading) {
      doc.transact(() => {
        if (reading === null) map.delete(documentId);
        else map.set(documentId, tableReadingValue(reading));
      });
    },
    get live() {
      return awareness !== null && awareness.getLocalState() !== null;
    },
    devices: () => (awareness === null ? [] : [...awareness.getStates().values()].map(readDevice)),
    announce(value) {
      if (awareness === null || awareness.getLocalState() === null) return;
      const current = (awareness.getLocalState() as Record<string, unknown>).tableRead ?? null;
      if (JSON.stringify(current) === JSON.stringify(value)) return;
      awareness.setLocalStateField('tableRead', value);
    },
    onReading(listener) {
      const observer = (event: Y.YMapEvent<unknown>) => {
        if (event.keysChanged.has(documentId)) listener();
      };
      map.observe(observer);
      return () => map.unobserve(observer);
    },
    onDevices(listener) {
      if (awareness === null) return () => undefined;
      const handler = () => listener();
      awareness.on('change', handler);
      return () => awareness.off('change', handler);
    },
  };
}
