/**
 * The import's worker: reads one requested file and answers with the result or the failure, or
 * makes the inputs of a project or episodes of a result it is handed.
 */
import { answerMessage, type WorkerRequest } from './importRead';

const scope = self as unknown as { onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null; postMessage(message: unknown): void };

scope.onmessage = ({ data }) => {
  void answerMessage(data).then((reply) => scope.postMessage(reply));
};
