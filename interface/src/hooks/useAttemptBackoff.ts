// Slows down repeated failed attempts: from the 3rd failure a new attempt is
// refused for 30 s, from the 5th for 60 s, from the 10th for 300 s. The count
// lives as long as the screen that uses it.
import { useCallback, useEffect, useRef, useState } from "react";

const TICK_MS = 1000;

export function lockout_length_ms(failures: number): number {
  if (failures >= 10) return 300_000;
  if (failures >= 5) return 60_000;
  if (failures >= 3) return 30_000;
  return 0;
}

export function useAttemptBackoff() {
  const failures = useRef(0);
  // The end is also kept outside the render, so an attempt that resumes after
  // an await sees a lockout that began meanwhile.
  const currentEnd = useRef<number | null>(null);
  const [lockoutEnd, setLockoutEndState] = useState<number | null>(null);
  const [countdown, setCountdown] = useState(0);
  const setLockoutEnd = useCallback((end: number | null) => {
    currentEnd.current = end;
    setLockoutEndState(end);
  }, []);

  useEffect(() => {
    if (lockoutEnd === null) return;
    const timer = setInterval(() => {
      const remaining = Math.ceil((lockoutEnd - Date.now()) / 1000);
      if (remaining <= 0) {
        setLockoutEnd(null);
        setCountdown(0);
      } else {
        setCountdown(remaining);
      }
    }, TICK_MS);
    return () => clearInterval(timer);
  }, [lockoutEnd, setLockoutEnd]);

  const recordFailure = useCallback(() => {
    failures.current += 1;
    const length = lockout_length_ms(failures.current);
    if (length > 0) setLockoutEnd(Date.now() + length);
  }, [setLockoutEnd]);

  /** True while a new attempt must be refused. */
  const isRefusing = useCallback(() => currentEnd.current !== null && currentEnd.current > Date.now(), []);

  return { isLockedOut: lockoutEnd !== null, countdown, recordFailure, isRefusing };
}
