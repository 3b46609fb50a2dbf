/**
 * What the availability dialogs share of the service: whether the user may ask by link, the
 * wording of failures, the project's requests with their loading state and withdrawal, and the
 * take-over of the answers that come with every successful load.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccountStore } from '../../account/AccountContext';
import { useServices } from '../../shell/services';
import { answersFromRequests } from './availability';
import { availabilityAccessOf, availabilityErrorText, type AvailabilityAccess } from './availabilityAsk';
import type { AvailabilityRequest } from './availabilityService';
import type { Availability } from './useAvailability';

export function useAvailabilityAccess(): AvailabilityAccess {
  const { t } = useTranslation();
  const { server } = useServices();
  const signedIn = useAccountStore((state) => state.user !== null);
  const expired = useAccountStore((state) => state.expired);
  return availabilityAccessOf(t, server.available, signedIn, expired);
}

export function useAvailabilityErrorText(): (error: unknown) => string {
  const { t } = useTranslation();
  return useCallback((error: unknown) => availabilityErrorText(t, error), [t]);
}

export type AvailabilityRequestsState = {
  /** None before the first answer and while disabled. */
  requests: AvailabilityRequest[] | null;
  loading: boolean;
  error: string | null;
  reload(): void;
  /** Withdraws, then loads again also when the withdrawal failed; the failure is passed on. */
  withdraw(id: string): Promise<void>;
};

type LoadResult = { load: number; requests: AvailabilityRequest[] | null; error: string | null };

export function useAvailabilityRequests(
  projectId: string,
  enabled: boolean,
  onLoaded: (requests: AvailabilityRequest[]) => void,
): AvailabilityRequestsState {
  const { server } = useServices();
  const errorText = useAvailabilityErrorText();
  const [load, setLoad] = useState(0);
  const [result, setResult] = useState<LoadResult>({ load: -1, requests: null, error: null });
  // The latest callback, so a new one does not load again.
  const loaded = useRef(onLoaded);
  useEffect(() => {
    loaded.current = onLoaded;
  }, [onLoaded]);

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    server.availability.requests(projectId).then(
      (requests) => {
        if (!current) return;
        setResult({ load, requests, error: null });
        loaded.current(requests);
      },
      (error: unknown) => {
        if (current) setResult((previous) => ({ load, requests: previous.requests, error: errorText(error) }));
      },
    );
    return () => {
      current = false;
    };
  }, [server, projectId, enabled, load, errorText]);

  const reload = useCallback(() => setLoad((n) => n + 1), []);
  const withdraw = useCallback(
    async (id: string) => {
      try {
        await server.availability.withdraw(id);
      } finally {
        setLoad((n) => n + 1);
      }
    },
    [server],
  );

  return {
    requests: enabled ? result.requests : null,
    loading: enabled && result.load < load,
    error: enabled ? result.error : null,
    reload,
    withdraw,
  };
}

/** Takes the answers of the requests over into the project; answers how many contacts got new ones. */
export function takeOverAnswers(availability: Pick<Availability, 'takeOver'>, requests: readonly AvailabilityRequest[], contactIds: Iterable<string>): number {
  const changes = availability.takeOver(answersFromRequests(requests), new Set(contactIds));
  return new Set(changes.map((change) => change.contactId)).size;
}
