/**
 * The records of the cloud commands' replies, a chunk of their own (the start builds none of
 * them). Keys not named here are dropped; a missing key, a wrong type or a value outside its
 * rule refuses the whole reply.
 */
import '../shell/zodConfig';
import { z } from 'zod';
import { imageIdSchema } from '../shell/records';
import { cloudRoles } from './roles';

export { projectStructureSchema } from '../shell/records';

const count = z.number().int().nonnegative();
const id = z.string().min(1);
const role = z.enum(cloudRoles);

export const cloudInfoSchema = z.object({ syncUrl: z.string().min(1) });

export const cloudProjectSchema = z.object({
  id,
  title: z.string(),
  createdAt: z.string(),
  updatedAt: z.string(),
  teamId: id.nullish(),
  teamName: z.string().nullish(),
  role: role.default('owner'),
});

export const cloudTeamSchema = z.object({ id, name: z.string(), role });

export const cloudOverviewSchema = z.object({
  limit: count,
  owned: count.nullish(),
  usedBytes: count,
  quotaBytes: count,
  projects: z.array(cloudProjectSchema),
  teams: z.array(cloudTeamSchema).default([]),
});

export const syncAssetsResultSchema = z.object({
  uploaded: count,
  downloaded: z.array(imageIdSchema),
  missing: z.array(imageIdSchema),
  quotaExceeded: z.boolean(),
});

export const ticketSchema = z.string().min(1);

export type CloudInfo = z.infer<typeof cloudInfoSchema>;
export type CloudProject = z.infer<typeof cloudProjectSchema>;
export type CloudTeam = z.infer<typeof cloudTeamSchema>;
export type CloudOverview = z.infer<typeof cloudOverviewSchema>;
export type SyncAssetsResult = z.infer<typeof syncAssetsResultSchema>;
