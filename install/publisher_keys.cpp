/*
 * Turns the build's key text into the list of keys the process trusts. ParsePublicKeyList splits
 * and trims the text and has ParsePublicKey decode each entry; PublisherKeys keeps the result for
 * the whole process.
 */
#include "install/publisher_keys.h"

#include "install/publisher_keys_built_in.h"
#include "install/sodium_init.h"
#include "platform/run_log.h"

#include <sodium.h>

#include <string>

namespace heyu {

std::optional<PublicKey> ParsePublicKey(std::string_view base64) {
    if (!SodiumReady())
        return std::nullopt;
    PublicKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    // `length` refuses a key that is too short, and `end` refuses text left over after the base64.
    if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != key.size() || end != base64.data() + base64.size())
        return std::nullopt;
    return key;
}

std::optional<std::vector<PublicKey>> ParsePublicKeyList(std::string_view text) {
    std::vector<PublicKey> keys;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0;
    // Empty entries are skipped: "A;,B" gives A and B. After the last entry `start` becomes size +
    // 1, which ends the loop. Empty text gives an empty list, not a failure.
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of(";,", start);
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view item = text.substr(start, stop - start);
        while (!item.empty() && isBlank(item.front()))
            item.remove_prefix(1);
        while (!item.empty() && isBlank(item.back()))
            item.remove_suffix(1);
        if (!item.empty()) {
            const std::optional<PublicKey> key = ParsePublicKey(item);
            // One bad entry voids the whole list, so a mistyped key is not silently dropped.
            if (!key)
                return std::nullopt;
            keys.push_back(*key);
        }
        start = stop + 1;
    }
    return keys;
}

std::vector<PublicKey> BuiltInPublisherKeys() {
    // The build has checked the option's text, so it always parses; were it ever not to, trusting
    // no key would silently turn the check off, so an unparsable list trusts nothing instead.
    const std::optional<std::vector<PublicKey>> keys = ParsePublicKeyList(kBuiltInPublisherKeys);
    if (!keys)
        return {PublicKey{}};
    return *keys;
}

void LogWhenBuiltWithoutKeys() {
    if (BuiltInPublisherKeys().empty())
        RunLog(QStringLiteral("warning: this installer was built without publisher keys; the package it "
                              "downloads runs without a signature check"));
}

std::vector<PublicKey>& PublisherKeys() {
    // Filled on the first call; later calls return the same list, including changes made to it.
    static std::vector<PublicKey> keys = BuiltInPublisherKeys();
    return keys;
}

} // namespace heyu
