/** The import's worker: reads one requested file and answers with the result or the failure. */
import { answerRequest, type ImportRequest } from './importRead';

const scope = self as unknown as { onmessage: ((event: MessageEvent<ImportRequest>) => void) | null; postMessage(message: unknown): void };

scope.onmessage = ({ data }) => {
  void answerRequest(data).then((reply) => scope.postMessage(reply));
};
