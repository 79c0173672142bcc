// The path group's text operations. None of them may look at the file
// system, so the cases use paths that need not exist.

#include "vireo/commands/path/path.hpp"
#include "result_text.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vireo::commands::path {
namespace {

// The answer, or the failure text in angle brackets.
using vireo::test_support::answer;

TEST(PathNormalize, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/./b/../c/", "a/c/"},
        {".", "."},
        {"..", ".."},
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/a//b///c", "/a/b/c"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"a/../", ""},
        {"./", ""},
        {"./a", "a"},
        {"/a/./b/.", "/a/b"},
        // A ".." with nothing before it to remove is dropped, at the root
        // and at the start of a relative path alike.
        {"/..", "/"},
        {"/../a", "/a"},
        {"../a", "a"},
        {"../../a/b/../../c", "c"},
        {"a/b/../../..", ""},
        // The trailing separator is kept, whichever of the two it was.
        {"/x/y/", "/x/y/"},
        {"x\\", "x\\/"},
        {"a/b/c/../", "a/b/"},
        {"/a/../", "/"},
        // Names that merely contain dots are names.
        {"a/.../b", "a/.../b"},
        {"a/.b/..c", "a/.b/..c"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize(input), expected) << input;
    }
}

TEST(PathJoin, Table) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"a", "b/", "../c"}, "a/c"},
        {{}, ""},
        {{"a"}, "a"},
        {{"a/"}, "a"},
        {{"/a", "b", "c.txt"}, "/a/b/c.txt"},
        {{"a", "", "b"}, "a/b"},
        // Elements are concatenated, so a later absolute element does not
        // start over.
        {{"a", "/b"}, "a/b"},
        {{"/", "etc"}, "/etc"},
        {{"a", "..", ".."}, ""},
        {{"."}, ""},
        {{"a\\", "b"}, "a\\b"},
    };
    for (const auto& [elements, expected] : cases) {
        EXPECT_EQ(answer(join(elements)), expected) << ::testing::PrintToString(elements);
    }
}

// `count` copies of `element`.
std::vector<std::string> repeated(std::size_t count, std::string element) {
    return std::vector<std::string>(count, std::move(element));
}

// A path of `length` bytes: "/" then that many less one "x".
std::string path_of_length(std::size_t length) { return "/" + std::string(length - 1, 'x'); }

const std::string kTooLong = "<" + too_long_text() + ">";

// Only the answer is held to the limit: a long list that normalises to a
// short path is joined, one that does not is refused.
TEST(PathJoin, RefusesAnAnswerPastTheLimit) {
    std::vector<std::string> up_and_down;
    for (int i = 0; i < 320'000; ++i) {
        up_and_down.push_back("a");
        up_and_down.push_back("..");
    }
    up_and_down.push_back("z");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {up_and_down, "z"},
        {repeated(640'000, "ab"), kTooLong},
        {{path_of_length(kMaxPathLength)}, path_of_length(kMaxPathLength)},
        {{path_of_length(kMaxPathLength + 1)}, kTooLong},
        {{path_of_length(kMaxPathLength - 2), "y"}, path_of_length(kMaxPathLength - 2) + "/y"},
        {{path_of_length(kMaxPathLength - 1), "y"}, kTooLong},
    };
    for (const auto& [elements, expected] : cases) {
        EXPECT_EQ(answer(join(elements)), expected) << elements.size() << " elements";
    }
}

TEST(PathResolve, AppendsEachElementToTheGivenDirectory) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "/work/dir"},
        {{"a", "b"}, "/work/dir/a/b"},
        {{"a", "/etc", "passwd"}, "/etc/passwd"},
        // Appending does not normalise.
        {{"../x", "./y"}, "/work/dir/../x/./y"},
        {{"a/", "b"}, "/work/dir/a/b"},
        {{""}, "/work/dir"},
    };
    for (const auto& [elements, expected] : cases) {
        EXPECT_EQ(answer(resolve("/work/dir", elements)), expected)
            << ::testing::PrintToString(elements);
    }
    EXPECT_EQ(answer(resolve("/", std::vector<std::string>{"a"})), "/a");
}

// Hundreds of thousands of elements (a few megabytes of request) are worked
// through once each: the test's timeout is the bound on the time, the cases
// are the bound on the answer.
TEST(PathResolve, RefusesAnAnswerPastTheLimit) {
    std::vector<std::string> ending_absolute = repeated(640'000, "ab");
    ending_absolute.push_back("/etc");
    ending_absolute.push_back("passwd");
    std::vector<std::string> long_then_absolute = {path_of_length(kMaxPathLength + 1), "/a"};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {repeated(640'000, "ab"), kTooLong},
        {repeated(640'000, "/ab"), "/ab"},
        {repeated(640'000, ""), "/work/dir"},
        {ending_absolute, "/etc/passwd"},
        // Passed only on the way, before an absolute element starts over.
        {long_then_absolute, "/a"},
        // At the limit and one byte past it.
        {{path_of_length(kMaxPathLength)}, path_of_length(kMaxPathLength)},
        {{path_of_length(kMaxPathLength + 1)}, kTooLong},
        {{path_of_length(kMaxPathLength - 2), "y"}, path_of_length(kMaxPathLength - 2) + "/y"},
        {{path_of_length(kMaxPathLength - 1), "y"}, kTooLong},
        {{path_of_length(kMaxPathLength - 1), "", "/"}, "/"},
    };
    for (const auto& [elements, expected] : cases) {
        EXPECT_EQ(answer(resolve("/work/dir", elements)), expected)
            << elements.size() << " elements";
    }
    // A current directory already near the limit counts as much as an element.
    EXPECT_EQ(answer(resolve(path_of_length(kMaxPathLength), std::vector<std::string>{"a"})),
              kTooLong);
}

TEST(PathResolve, StartsFromTheProcessCurrentDirectory) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    auto resolved = resolve(std::vector<std::string>{"a", "b"});
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(*resolved, std::string(here) + "/a/b");
}

// When the current directory has been removed, it cannot be read.
TEST(PathResolve, FailsWhenTheCurrentDirectoryIsGone) {
    int back = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    char pattern[] = "/tmp/vireo-path-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ASSERT_EQ(::chdir(pattern), 0);
    ASSERT_EQ(::rmdir(pattern), 0);

    auto resolved = resolve(std::vector<std::string>{"a"});
    auto current = current_directory();

    ASSERT_EQ(::fchdir(back), 0);
    ::close(back);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().message, "failed to read current dir: No such file or directory");
    EXPECT_EQ(answer(current), "<failed to read current dir: No such file or directory>");
}

TEST(PathDirname, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b", "/a"},
        {"/a/b/", "/a"},
        {"/a", "/"},
        {"a/b", "a"},
        {"a", ""},
        {"./a", "."},
        {".", ""},
        {"..", ""},
        {"a/..", "a"},
        {"../..", ".."},
        {"a/./b", "a"},
        {"a//b//", "a"},
        {"/", "<path does not have a parent>"},
        {"//", "<path does not have a parent>"},
        {"", "<path does not have a parent>"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(answer(dirname(input)), expected) << input;
    }
}

TEST(PathExtname, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/archive.tar.gz", "gz"},
        {"file.txt", "txt"},
        {"dir.d/file", "<path does not have an extension>"},
        {"/tmp/.profile", "<path does not have an extension>"},
        {"/tmp/..profile", "profile"},
        {"name.", ""},
        {"a/b.txt/", "txt"},
        {"a/b.txt/.", "txt"},
        {"", "<path does not have an extension>"},
        {"/", "<path does not have an extension>"},
        {"a/..", "<path does not have an extension>"},
        {".", "<path does not have an extension>"},
        // Bytes that are not UTF-8 are replaced, one U+FFFD for each
        // maximal ill-formed part (a sequence cut short is one part).
        {"/tmp/x.a\xff", "a\xEF\xBF\xBD"},
        {"/tmp/x.\xE2\x82z", "\xEF\xBF\xBDz"},
        {"/tmp/x.\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(answer(extname(input)), expected) << input;
    }
}

TEST(PathBasename, Table) {
    struct Case {
        const char* path;
        std::optional<std::string> ext;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/file.txt", std::nullopt, "file.txt"},
        {"/tmp/file.txt", ".txt", "file"},
        {"/tmp/file.txt", "file.txt", ""},
        {"/tmp/file.txt", ".md", "file.txt"},
        {"/tmp/file.txt", "", "file.txt"},
        {"/tmp/file.txt", "longer/file.txt", "file.txt"},
        {"/tmp/dir/", std::nullopt, "dir"},
        {"/tmp/dir/.", std::nullopt, "dir"},
        {"name", std::nullopt, "name"},
        {"/", std::nullopt, "<path does not have a basename>"},
        {"", std::nullopt, "<path does not have a basename>"},
        {"a/..", std::nullopt, "<path does not have a basename>"},
        {"..", ".", "<path does not have a basename>"},
        {".", std::nullopt, "<path does not have a basename>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(basename(c.path, c.ext)), c.expected)
            << c.path << " ext " << c.ext.value_or("(none)");
    }
}

TEST(PathIsAbsolute, Table) {
    EXPECT_TRUE(is_absolute("/"));
    EXPECT_TRUE(is_absolute("/a/../b"));
    EXPECT_FALSE(is_absolute(""));
    EXPECT_FALSE(is_absolute("a/b"));
    EXPECT_FALSE(is_absolute("./a"));
    EXPECT_FALSE(is_absolute("~/a"));
    EXPECT_FALSE(is_absolute("\\a"));
}

TEST(PathConfined, NothingClimbsOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"../x", "_up_/x"},
        {"/etc/passwd", "_root_/etc/passwd"},
        {"a/./b/../../../c", "a/b/_up_/_up_/_up_/c"},
        {"./icons/a.png", "icons/a.png"},
        {"", ""},
        {".", ""},
        {"//a//", "_root_/a"},
        {"..a/b..", "..a/b.."},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(confined(input), expected) << input;
    }
}

}  // namespace
}  // namespace vireo::commands::path
