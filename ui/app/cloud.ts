/** Fills the live connection's place for the conversion of a screenplay's shared document with the editor's. */
import { sharedScriptsSlot } from '../cloud/sharedScripts';
import { documentRecordFromYDoc, screenplayFromYDoc, seedScreenplayDoc } from '../editor/sharedDoc';

sharedScriptsSlot.current = { documentRecordFromYDoc, screenplayFromYDoc, seedScreenplayDoc: (doc, content) => seedScreenplayDoc(doc, content) };
