/** The project route, with the project folder in its place. */
import { projectRouteSlots } from '../library/projectRouteSlots';
import { ProjectFolder } from '../project/ProjectFolder';

projectRouteSlots.folder = ProjectFolder;

export { ProjectRoute } from '../library/ProjectRoute';
