// The publishers' Ed25519 public keys this installer trusts. They come from the build
// (HEYU_PUBLISHER_KEYS: one or more base64 keys, separated by ';' or ','); a build without any asks
// for no signature and ignores the manifest's [Sign] section. More than one key lets a publisher
// rotate: ship installers that trust the old and the new key, then sign with the new one only.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace heyu {

using PublicKey = std::array<unsigned char, 32>;

// The keys given to the build, in the order given.
std::vector<PublicKey> BuiltInPublisherKeys();

// The process-wide keys, the built-in ones at start. Tests set them before an installation starts;
// they are read, never written, while one runs.
std::vector<PublicKey>& PublisherKeys();

// Writes a warning line in the run log when the build has no keys: such an installer runs
// whatever package the manifest's MD5 names, and whoever reads the log must see that at once.
void LogWhenBuiltWithoutKeys();

// A key from its text: standard base64 (with padding) of exactly 32 bytes, nothing around it.
std::optional<PublicKey> ParsePublicKey(std::string_view base64);

// A key list as the build option takes it: keys separated by ';' or ',', blanks around each
// ignored. Nothing when any entry is no key.
std::optional<std::vector<PublicKey>> ParsePublicKeyList(std::string_view text);

} // namespace heyu
