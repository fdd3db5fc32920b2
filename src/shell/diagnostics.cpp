/*
 * Builds each diagnostic line from a fixed tag and prefix, followed by outside text passed through
 * printable_text. opened_event_line appends the URL count instead. Each function only returns the
 * line; printing it is left to the callers.
 */
#include "shell/diagnostics.hpp"

#include "shell/text.hpp"

namespace tolvenar::shell {

std::string launch_argument_line(std::string_view argument) {
    return "[Backend Boot] 拿到冷启动参数: " + printable_text(argument);
}

std::string opened_event_line(std::size_t url_count) {
    return "🚨 [MACOS ALERT] 操作系统触发了 Opened 事件! 包含 " + std::to_string(url_count) +
           " 个 URL";
}

std::string opened_url_line(std::string_view url) {
    return "🚨 [MACOS URL] 原始 URL 字符串: " + printable_text(url);
}

std::string second_instance_line(std::string_view argument) {
    return "[Backend SingleInstance] 收到新实例参数: " + printable_text(argument);
}

std::string handing_over_line(std::string_view path) {
    return "[Backend] 准备将路径交接给前端... " + printable_text(path);
}

}  // namespace tolvenar::shell
