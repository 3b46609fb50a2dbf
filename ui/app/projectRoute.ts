/** The project route, with the project folder in its place and the folder's tools in theirs. */
import { projectRouteSlots } from '../library/projectRouteSlots';
import { ProjectReportsButton } from '../production/reports/ProjectReportsButton';
import { folderSlots } from '../project/folderSlots';
import { ProjectFolder } from '../project/ProjectFolder';

folderSlots.tools.push(ProjectReportsButton);
projectRouteSlots.folder = ProjectFolder;

export { ProjectRoute } from '../library/ProjectRoute';
