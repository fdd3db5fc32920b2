// Locks the unlocked space after the chosen number of idle minutes. Unsaved
// changes are written first; when that write fails the lock is abandoned and
// the user is told, so an automatic lock never drops a change.
import { useEffect, useRef } from "react";
import { message_dialog } from "./commands";
import type { SessionSnapshot } from "./sessionSnapshot";
import { translator } from "../i18n/translator";
import type { Turn } from "../turns";

const ACTIVITY_EVENTS = ["mousemove", "keydown", "click"] as const;
const RECORD_INTERVAL_MS = 1000;
const CHECK_INTERVAL_MS = 2000;
const MINUTE_MS = 60_000;
// While a check waits on the save or the dialog, the activity time sits this
// far ahead so the checks that follow find nothing to do.
const PUSH_AHEAD_MS = 9_999_999;

export interface AutoLockOptions {
  autoLockRef: { readonly current: SessionSnapshot };
  forceLock: () => void;
  /** Delivers edits the editor has not reported yet. */
  flushPendingEdits: () => void;
  /** Writes the notes until nothing is left unsaved; false when it could not. */
  saveBeforeLeaving: (onFailure: (failure: unknown) => void) => Promise<boolean>;
  /** A turn of the current unlock: it passes with a lock, an unlock or another vault file. */
  takeUnlockTurn: () => Turn;
}

export function useAutoLock(options: AutoLockOptions): void {
  const latest = useRef(options);
  latest.current = options;
  // Both survive the listeners and the timer being set up again.
  const activityTime = useRef(Date.now());
  const recordingTime = useRef(0);

  useEffect(() => {
    const onActivity = () => {
      const now = Date.now();
      if (now - recordingTime.current <= RECORD_INTERVAL_MS) return;
      activityTime.current = now;
      recordingTime.current = now;
    };

    let checking = false;
    const check = async () => {
      const { autoLockRef, forceLock, flushPendingEdits, saveBeforeLeaving, takeUnlockTurn } = latest.current;
      const before = autoLockRef.current;
      // Zero is "never"; a stored value that is no positive number never locks either.
      if (checking || before.isLocked || !(before.min > 0)) return;
      if (!(Date.now() - activityTime.current >= before.min * MINUTE_MS)) return;

      checking = true;
      activityTime.current = Date.now() + PUSH_AHEAD_MS;
      try {
        flushPendingEdits();
        if (!autoLockRef.current.hasUnsaved) {
          forceLock();
          return;
        }
        console.log("🔒 [Auto-Lock] 检测到未保存数据，正在安全落盘...");
        const failures: unknown[] = [];
        // The lock is for the unlock that went idle: one made while the save
        // ran (a lock and a fresh unlock) has edits of its own to keep.
        const sameUnlock = takeUnlockTurn();
        if (await saveBeforeLeaving((failure) => failures.push(failure))) {
          if (sameUnlock()) forceLock();
          return;
        }
        if (failures.length > 0) await warn(failures[0]);
        // Not saved: the space stays open with its marks and a new idle period begins.
        activityTime.current = Date.now();
      } finally {
        checking = false;
      }
    };

    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity);
    const timer = setInterval(() => void check(), CHECK_INTERVAL_MS);
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
      clearInterval(timer);
    };
  }, []);
}

async function warn(failure: unknown): Promise<void> {
  console.error("🚨 [Auto-Lock] 自动保存失败！", failure);
  const { translate } = translator();
  try {
    await message_dialog({
      message: translate("app.autoSaveFailedMsg"),
      title: `${translate("window.title")} - ${translate("app.autoSaveFailedTitle")}`,
      kind: "error",
    });
  } catch (dialogFailure) {
    console.error("Auto-save failure message could not be shown", dialogFailure);
  }
}
