# Included with OUTPUT and ASSETS set: writes OUTPUT, a C++ source that
# defines PageAssets() from the entries of ASSETS, each "path|content
# type|file". The files' bytes become arrays, so that the program reads no
# file when it serves them.
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS ASSETS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 path)
  list(GET fields 1 type)
  list(GET fields 2 file)
  # Every text of the page is UTF-8 (and a ";" would split the list).
  if(type MATCHES "^text/")
    string(APPEND type "; charset=utf-8")
  endif()
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char Asset${index}[] = {\n${bytes}};\n")
  string(APPEND table "        {\"${path}\", \"${type}\", Bytes(Asset${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Made by cmake/EmbedFiles.cmake from the page's files; not to be edited.
#include \"serve/PageAssets.h\"

namespace
{

${arrays}
std::string_view Bytes(const unsigned char* Data, std::size_t Size)
{
    return {reinterpret_cast<const char*>(Data), Size};
}

} // namespace

std::span<const TPageAsset> PageAssets()
{
    static const TPageAsset assets[] = {
${table}    };
    return assets;
}
")
# Left alone when unchanged, so that nothing is compiled again for nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
