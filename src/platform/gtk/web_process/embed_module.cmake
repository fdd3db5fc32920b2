# Writes the built web process module into a C++ source as bytes, so that the
# program carries it and needs no installed file: cmake -DMODULE=... -DOUTPUT=... -P
file(READ ${MODULE} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
"// Generated from the web process module when the program is built.
#include \"platform/gtk/web_process_module.hpp\"

namespace tolvenar::platform::gtk {

namespace {
const unsigned char module_bytes[${size}] = {
    ${bytes}};
}  // namespace

const std::span<const unsigned char> WEB_PROCESS_MODULE{module_bytes, sizeof module_bytes};

}  // namespace tolvenar::platform::gtk
")
# Only a changed module rebuilds what includes it.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
