#pragma once
// The path group's text operations. They work on the path as text, with "/"
// as the only separator, and never look at the file system: a page may ask
// about paths that do not exist, and the answer must not depend on what does.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"

namespace vireo::commands::path {

inline constexpr std::string_view kNoParent = "path does not have a parent";
inline constexpr std::string_view kNoExtension = "path does not have an extension";
inline constexpr std::string_view kNoBasename = "path does not have a basename";

// The longest path `resolve` and `join` answer with, in bytes: PATH_MAX less
// its terminating NUL. The kernel takes no longer path in one call, so a
// longer answer names nothing a program could open, and refusing it keeps a
// page from having a huge text built and sent back.
inline constexpr std::size_t kMaxPathLength = 4095;
// The failure when the answer would be longer.
std::string too_long_text();

// `base` with `tail` after it: an absolute tail replaces the base, an empty
// tail leaves it as it is, and exactly one "/" is put between them.
std::string append(std::string_view base, std::string_view tail);

// `current_dir` with each element of `paths` appended in turn, in time
// linear in the elements; fails when the result would pass kMaxPathLength.
Result<std::string> resolve(std::string_view current_dir, std::span<const std::string> paths);

// The same from the process's current directory; fails with
// "failed to read current dir: <system error>" when that cannot be read.
Result<std::string> resolve(std::span<const std::string> paths);
Result<std::string> current_directory();

// The path with "." and ".." worked out lexically. A ".." with nothing
// before it that it could remove is dropped. A trailing separator is kept;
// "." and ".." stay as they are rather than becoming empty.
std::string normalize(std::string_view path);

// The elements joined with "/" and worked out like `normalize`, but without
// its trailing-separator and "."/".." rules; fails when the result would pass
// kMaxPathLength.
Result<std::string> join(std::span<const std::string> paths);

// The path without its last component.
Result<std::string> dirname(std::string_view path);

// The extension of the last component's name, without the dot. A name whose
// only dot is its first character (".profile") has none.
Result<std::string> extname(std::string_view path);

// The last component's name, with `ext` taken off its end when it ends so.
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext);

bool is_absolute(std::string_view path);

// The path rewritten, component by component, into a relative path that
// cannot climb out of whatever it is appended to: the root becomes "_root_",
// ".." becomes "_up_", "." is dropped, other names stay. (Paths here have no
// drive prefixes to drop.)
std::string confined(std::string_view path);

}  // namespace vireo::commands::path
