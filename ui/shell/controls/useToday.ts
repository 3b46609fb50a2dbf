import { useEffect, useState } from 'react';
import { localDay, untilAfterMidnight } from '../localDays';

/** Today's local date, taken anew one second after every local midnight. */
export function useToday(now: () => number = Date.now): string {
  const [today, setToday] = useState(() => localDay(now()));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      timer = setTimeout(() => {
        setToday(localDay(now()));
        arm();
      }, untilAfterMidnight(now()));
    };
    arm();
    return () => clearTimeout(timer);
  }, [now]);
  return today;
}
