# Turns a text file into a C++ source defining pinloom::k_skill_text, byte for byte.
file(READ "${IN}" HEX HEX)
string(LENGTH "${HEX}" HEX_LEN)
math(EXPR BYTE_COUNT "${HEX_LEN} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," BYTES "${HEX}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\n#include <string_view>\nnamespace pinloom {\nstatic const char k_bytes[] = {${BYTES} 0};\nextern const std::string_view k_skill_text;\nconst std::string_view k_skill_text(k_bytes, ${BYTE_COUNT});\n}  // namespace pinloom\n")
