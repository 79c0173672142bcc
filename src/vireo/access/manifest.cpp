/*
 * Composes, by plain concatenation, the strings under which access rules name commands and
 * permissions, and reduces a manifest key to its group. The functions share no state and accept
 * their arguments unchecked.
 */
#include "vireo/access/manifest.hpp"

namespace vireo::access {

namespace {

std::string prefixed_hyphenated(std::string_view prefix, std::string_view command) {
    std::string out;
    out.reserve(prefix.size() + command.size());
    out.append(prefix);
    // Only underscores change, so "set_title" gives "allow-set-title". The mapping cannot be
    // reversed, since "a_b" and "a-b" give the same identifier.
    for (char c : command) out.push_back(c == '_' ? '-' : c);
    return out;
}

}  // namespace

std::string group_of_manifest(std::string_view manifest_key) {
    // The prefix includes its colon, so the bundle key "core" comes back unchanged, and at most
    // one prefix is removed.
    if (manifest_key.starts_with(kCoreManifestPrefix)) {
        manifest_key.remove_prefix(kCoreManifestPrefix.size());
    }
    return std::string(manifest_key);
}

std::string command_key(std::string_view group, std::string_view command) {
    std::string key;
    key.reserve(kCommandKeyPrefix.size() + group.size() + 1 + command.size());
    key.append(kCommandKeyPrefix).append(group).append("|").append(command);
    return key;
}

std::string allow_identifier(std::string_view command) {
    return prefixed_hyphenated("allow-", command);
}

std::string deny_identifier(std::string_view command) {
    return prefixed_hyphenated("deny-", command);
}

std::string qualified_identifier(std::string_view manifest_key, std::string_view local_identifier) {
    std::string out;
    out.reserve(manifest_key.size() + 1 + local_identifier.size());
    out.append(manifest_key).append(":").append(local_identifier);
    return out;
}

}  // namespace vireo::access
