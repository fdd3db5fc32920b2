// Chooses the current vault file when App mounts (launch path, else the stored
// path, else the default in Documents) and takes files opened or dropped later.
import { useEffect } from "react";
import { FILE_DROP_EVENT, listen } from "../bridge";
import { documents_directory, join_path, log_to_backend, vault_file_exists } from "../session/commands";
import { stored_vault_path } from "../session/preferences";
import type { SessionStore } from "../session/sessionStore";
import { unlock_period } from "../session/unlockPeriod";
import { take_turn, Turns } from "../turns";
import { cached_cold_start_path, decide_cold_start_path } from "./coldStart";
import { printable_text } from "./printable";
import { DEFAULT_VAULT_NAME, RELATIVE_VAULT_PATH, is_vault_path } from "./vaultPaths";

export const FILE_OPENED_EVENT = "hvault-file-opened";

const LOG_CHOSEN_PATH = "🔴 [Frontend] 最终决定加载的空间路径: ";

type Unlisten = () => Promise<void>;

export function useStartupHandoff(store: SessionStore, switchToPath: (path: string) => void): void {
  useEffect(() => {
    // This mount's life, and the launch's own choice of a path: a file
    // opened or dropped while the hand-off waits is newer than the launch.
    const mount = new Turns();
    const mounted = mount.take();
    const launch = new Turns();
    const launchStands = launch.take();
    const unlisteners: Unlisten[] = [];

    const take = (path: string) => {
      launch.pass();
      switchToPath(path);
    };

    /** True when the listener is in place. */
    const subscribe = async <T>(event: string, onEvent: (payload: T) => void) => {
      try {
        const unlisten = await listen<T>(event, (message) => onEvent(message.payload));
        if (mounted()) {
          unlisteners.push(unlisten);
          return true;
        }
        unlisten().catch(() => undefined);
      } catch (failure) {
        console.error(`Failed to listen for ${event}`, failure);
      }
      return false;
    };

    const finish = () => {
      if (mounted()) store.update({ isReady: true, isLoading: false });
    };

    const handoff = async () => {
      console.log("🟡 [Frontend] App mounted, 准备注册监听与拉取...");
      await subscribe<unknown>(FILE_DROP_EVENT, (paths) => {
        if (!Array.isArray(paths) || paths.length === 0) return;
        if (is_vault_path(paths[0])) take(paths[0]);
      });
      const listening = await subscribe<unknown>(FILE_OPENED_EVENT, (path) => {
        log_to_backend(`🟣 [Frontend] 监听器捕获到 Backend 广播的路径: ${printable_text(String(path))}`);
        if (is_vault_path(path)) take(path);
      });
      if (listening) log_to_backend("🟢 [Frontend] hvault-file-opened 监听器已就位");

      let path: string;
      try {
        let launchPath = cached_cold_start_path();
        if (launchPath !== undefined) {
          log_to_backend(`🔵 [Frontend] 命中内存缓存的冷启动路径: ${launchPath === null ? "null" : printable_text(launchPath)}`);
        } else {
          log_to_backend("🔵 [Frontend] 正在向 Backend 请求初始冷启动路径...");
          launchPath = await decide_cold_start_path();
        }
        if (launchPath !== null) {
          path = launchPath;
        } else {
          if (!launchStands() || !mounted()) {
            finish();
            return;
          }
          path = stored_vault_path() || (await join_path(await documents_directory(), DEFAULT_VAULT_NAME));
        }
      } catch (failure) {
        console.error("Failed to run handshake sequence", failure);
        path = RELATIVE_VAULT_PATH;
      }

      // A file opened while the hand-off waited is newer than the launch.
      if (!launchStands() || !mounted()) {
        finish();
        return;
      }
      store.update({ vaultPath: path });
      log_to_backend(LOG_CHOSEN_PATH + printable_text(path));
      // A launch path is looked up too: a file named there may not exist
      // yet, and a new space needs its password typed twice.
      const stillChosen = take_turn(unlock_period(store));
      const exists = await vault_file_exists(path);
      // A file opened meanwhile has been looked up on its own.
      if (mounted() && stillChosen()) store.update({ isVaultExists: exists });
      finish();
    };

    void handoff();
    return () => {
      mount.pass();
      for (const unlisten of unlisteners.splice(0)) unlisten().catch(() => undefined);
    };
    // The hand-off runs once per mount; a language change does not repeat it.
  }, [store, switchToPath]);
}
