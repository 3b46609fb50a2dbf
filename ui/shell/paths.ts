/** The page's path of a project's folder; the library, the project route and the workspace lead there. */
export const projectPath = (projectId: string) => `/project/${encodeURIComponent(projectId)}`;
