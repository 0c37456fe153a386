# Writes the C++ source that records the SHA-256 of the banner module.
#   cmake -DMODULE=<module file> -DOUTPUT=<source to write> -P banner_module_digest.cmake
# The source is rewritten only when the digest changes, so an unchanged module relinks nothing.
file(SHA256 "${MODULE}" digest)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${digest}")
string(REGEX REPLACE ", $" "" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"// Written by the build from the banner module it linked (shell/banner_module_digest.cmake).
#include \"shell/banner_module_digest.h\"

namespace heyu {

namespace {
constexpr unsigned char kDigest[32] = {${bytes}};
} // namespace

QByteArrayView BannerModuleDigest() {
    return QByteArrayView(reinterpret_cast<const char*>(kDigest), sizeof kDigest);
}

} // namespace heyu
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
