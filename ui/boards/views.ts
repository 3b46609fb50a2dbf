/** Registers the story boards as views of the workspace's editor region. */
import { projectViews } from '../editor/workspace/views';
import { BeatBoardView } from './BeatBoardView';
import { BranchMapView } from './BranchMapView';
import { CardsView } from './CardsView';

projectViews.beats = BeatBoardView;
projectViews.cards = CardsView;
projectViews.branches = BranchMapView;
