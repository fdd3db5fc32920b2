import { useCallback } from "react";
import { useSaveShortcut } from "./hooks/useSaveShortcut";
import { useWindowTitle } from "./hooks/useWindowTitle";
import MainLayout from "./screens/MainLayout";
import StartupSplash from "./screens/StartupSplash";
import UnlockScreen from "./screens/UnlockScreen";
import { PendingEditsContext } from "./session/pendingEdits";
import { useAutoLock } from "./session/useAutoLock";
import { useCloseGuard } from "./session/useCloseGuard";
import SettingsModal from "./settings/SettingsModal";
import { useSpaceSession } from "./session/useSpaceSession";
import { switchToOpenedPath } from "./startup/switchToOpenedPath";
import { useStartupHandoff } from "./startup/useStartupHandoff";

export default function App() {
  const session = useSpaceSession();
  const { state, store } = session;

  useWindowTitle();
  useSaveShortcut(session.onSave);

  const { flushPendingEdits, saveBeforeLeaving, forceLock } = session;
  const { takeUnlockTurn } = session;
  useAutoLock({ autoLockRef: session.autoLockRef, forceLock, flushPendingEdits, saveBeforeLeaving, takeUnlockTurn });
  const switchToPath = useCallback(
    (path: string) => void switchToOpenedPath({ store, flushPendingEdits, saveBeforeLeaving, forceLock }, path),
    [store, flushPendingEdits, saveBeforeLeaving, forceLock],
  );
  useStartupHandoff(store, switchToPath);
  useCloseGuard(session, state.isLocked);

  const closeSettings = useCallback(() => store.update({ isSettingsOpen: false }), [store]);

  if (!state.isReady || state.isLoading) return <StartupSplash />;

  return (
    <PendingEditsContext.Provider value={session.pendingEdits}>
      {state.isLocked ? (
        <UnlockScreen
          key={state.unlockScreenKey}
          isVaultExists={state.isVaultExists}
          onUnlock={session.onUnlock}
          onCreate={session.onCreate}
          error={state.error}
        />
      ) : (
        <MainLayout session={session} />
      )}
      <SettingsModal
        isOpen={state.isSettingsOpen}
        onClose={closeSettings}
        currentVaultPath={state.vaultPath}
        onVaultPathChange={session.onVaultPathChange}
        onChangePassword={session.onChangePassword}
        autoLockMin={state.autoLockMin}
        onAutoLockChange={session.onAutoLockChange}
        isLocked={state.isLocked}
      />
    </PendingEditsContext.Provider>
  );
}
