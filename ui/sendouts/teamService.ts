/**
 * The team-service methods of the desktop `server` object: one back-end command each. `send`
 * runs the interface's checks first (a failure rejects at once, nothing is invoked); every
 * method copies only the named fields into the command's arguments and checks the reply.
 * Every failure is a `ServerError`.
 */
import type { HostBridge } from '../shell/bridge';
import { bytesToBase64 } from '../shell/base64';
import { invokeServerChecked, recordReader, type ReplyReader } from '../shell/invoke';
import type { MailLanguage } from '../shell/serverAdapter';
import { sendoutSchema, teamMemberListSchema, type Sendout } from './records';
import { validateSendoutRequest, type SendoutRequest } from './validate';
import { z } from 'zod';

export type MentionRequest = { projectId: string; documentId: string; commentId: string; userIds: readonly string[] };
export type TeamMemberReply = { id: string; name: string };

export interface TeamService {
  send(request: SendoutRequest): Promise<Sendout>;
  sendouts(projectId: string): Promise<Sendout[]>;
  withdraw(id: string): Promise<void>;
  teamMembers(teamId: string): Promise<TeamMemberReply[]>;
  notifyMentions(request: MentionRequest): Promise<void>;
}

const sendoutReader = recordReader(sendoutSchema);
const sendoutsReader = recordReader(z.array(sendoutSchema));
const membersReader = recordReader(teamMemberListSchema);
const anyReply: ReplyReader<void> = () => undefined;

declare module '../shell/services' {
  /** The team service's members of the desktop `server` object. */
  interface ServerAdapter extends TeamService {}
}

export function createTeamService(bridge: HostBridge, language: () => MailLanguage): TeamService {
  return {
    send(request) {
      const refusal = validateSendoutRequest(request);
      if (refusal !== null) return Promise.reject(refusal);
      const input = {
        kind: request.kind,
        projectId: request.projectId,
        title: request.title,
        message: request.message,
        documentName: request.documentName,
        recipients: request.recipients.map(({ email, name }) => ({ email, name })),
        pdf: bytesToBase64(request.pdf),
        language: language(),
      };
      return invokeServerChecked(bridge, 'server_send', { input }, sendoutReader);
    },
    sendouts(projectId) {
      return invokeServerChecked(bridge, 'server_sendouts', { projectId }, sendoutsReader);
    },
    withdraw(id) {
      return invokeServerChecked(bridge, 'server_withdraw', { id }, anyReply);
    },
    teamMembers(teamId) {
      return invokeServerChecked(bridge, 'server_team_members', { teamId }, membersReader);
    },
    notifyMentions({ projectId, documentId, commentId, userIds }) {
      const input = { projectId, documentId, commentId, userIds: [...userIds], language: language() };
      return invokeServerChecked(bridge, 'server_notify_mentions', { input }, anyReply);
    },
  };
}
