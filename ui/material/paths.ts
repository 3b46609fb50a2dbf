/** Routes of a project's material: texts, characters, sketches and moodboards. */
export const materialTabs = ['texts', 'characters', 'sketches', 'moodboards'] as const;
export type MaterialTab = (typeof materialTabs)[number];

export const materialPath = (projectId: string, tab: MaterialTab = 'texts') => `/project/${encodeURIComponent(projectId)}/material/${tab}`;
