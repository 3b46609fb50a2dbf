/** The command palette, with the groups of the areas that fill its table's slots. */
import { paletteTable } from '../palette/groups';
import './slots';
import { sceneCostGroup } from '../production/budget/sceneCostPalette';
import { sendoutsGroup } from '../sendouts/sendoutsPalette';
import { dialogueGroup, readThroughGroup, tableReadGroup, writingAidsGroup } from '../writing/palette';

Object.assign(paletteTable, {
  readThrough: readThroughGroup,
  tableRead: tableReadGroup,
  dialogue: dialogueGroup,
  writingAids: writingAidsGroup,
  sceneCost: sceneCostGroup,
  sendouts: sendoutsGroup,
} satisfies typeof paletteTable);

export { CommandPalette, default } from '../palette/CommandPalette';
