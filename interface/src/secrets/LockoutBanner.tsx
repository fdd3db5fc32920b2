// The red banner both key dialogs show while too many wrong keys hold them
// back. Its text is fixed, the same in every interface language.
import { Lock } from "lucide-react";

const lockoutText = (seconds: number) => `尝试次数过多，请在 ${seconds} 秒后重试。`;

export default function LockoutBanner({ seconds }: { seconds: number }) {
  return (
    <div
      role="status"
      className="flex items-center gap-2 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700"
    >
      <Lock size={14} className="shrink-0" aria-hidden />
      <span>{lockoutText(seconds)}</span>
    </div>
  );
}
