// Base directories by code: reading the code, the Linux and macOS tables
// over a scripted environment, the resource directory's confinement, and the
// environment of the real process.

#include "vireo/commands/path/directories.hpp"
#include "result_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vireo::commands::path {
namespace {

using bridge::Json;

using vireo::test_support::answer;

// Casts without a range check, so the tests pass 1 to 23 here; read_directory_code is what rejects
// other numbers.
BaseDirectory code(int number) { return static_cast<BaseDirectory>(number); }

// A session with everything set up, the XDG variables unset.
DirectoryEnvironment full_session() {
    // The runtime directory is set although the other XDG variables are not: it has no default
    // below home, so code 22 would otherwise be unknown.
    DirectoryEnvironment env;
    env.identifier = "com.example.app";
    env.home = "/home/ada";
    env.temp = "/tmp";
    env.resource = "/usr/share/com.example.app";
    // Names such as Schreibtisch and Dokumente differ from the usual English ones, so an answer
    // that guesses Documents below home instead of using these fields fails the test.
    env.user = {
        .desktop = "/home/ada/Schreibtisch",
        .documents = "/home/ada/Dokumente",
        .download = "/home/ada/Downloads",
        .music = "/home/ada/Musik",
        .pictures = "/home/ada/Bilder",
        .public_share = "/home/ada/Öffentlich",
        .templates = "/home/ada/Vorlagen",
        .videos = "/home/ada/Videos",
    };
    env.xdg_runtime_dir = "/run/user/1000";
    return env;
}

// Checks that each code comes back as the enumerator with the same number, so the enum's values
// are part of the page's interface and must not be renumbered.
TEST(DirectoryCode, ReadsOneToTwentyThree) {
    for (int number = 1; number <= 23; ++number) {
        auto read = read_directory_code(Json(number));
        ASSERT_TRUE(read) << number;
        EXPECT_EQ(static_cast<int>(*read), number);
    }
    // An unsigned JSON number is stored as another kind than a signed one, and both have to be
    // read.
    EXPECT_EQ(*read_directory_code(Json(11u)), BaseDirectory::resource);
}

// An integer outside the range is an invalid value and lists the codes; anything that is not an
// integer is an invalid type. The string "11" is not converted, even though 11 is a code.
TEST(DirectoryCode, FailureTexts) {
    const std::string codes =
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
    // 65547 is 65536 + 11, so narrowing to 16 bits before the range check would turn it into the
    // valid code 11. 18446744073709551615 is the largest unsigned 64-bit value and would print as
    // -1 if it were read as signed.
    const std::pair<const char*, std::string> cases[] = {
        {"0", "invalid value: integer `0`, expected one of: " + codes},
        {"24", "invalid value: integer `24`, expected one of: " + codes},
        {"-1", "invalid value: integer `-1`, expected one of: " + codes},
        {"65547", "invalid value: integer `65547`, expected one of: " + codes},
        {"18446744073709551615",
         "invalid value: integer `18446744073709551615`, expected one of: " + codes},
        {"1.5", "invalid type: floating point `1.5`, expected u16"},
        {"\"11\"", "invalid type: string \"11\", expected u16"},
        {"null", "invalid type: null, expected u16"},
    };
    for (const auto& [json, inner] : cases) {
        auto read = read_directory_code(Json::parse(json));
        ASSERT_FALSE(read) << json;
        EXPECT_EQ(read.error().message, inner) << json;
    }
}

// The inner text is the one from read_directory_code; the argument reader puts the argument and
// command names in front of it. The second body has no path, which does not matter, since each
// argument is read by itself.
TEST(DirectoryCode, ArgumentReaderGivesTheWholeFailureText) {
    bridge::Body body = Json::parse(R"({"directory": 24, "path": "x"})");
    auto read = bridge::args::get<BaseDirectory>("resolve_directory", body, "directory");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message,
              "invalid args `directory` for command `resolve_directory`: invalid value: integer "
              "`24`, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
              "18, 19, 20, 21, 22, 23");
    body = Json::parse(R"({"directory": 7})");
    EXPECT_EQ(*bridge::args::get<BaseDirectory>("resolve_directory", body, "directory"),
              BaseDirectory::download);
}

TEST(LinuxDirectories, EveryCodeWithDefaultBaseDirectories) {
    const DirectoryEnvironment env = full_session();
    // In code order, with code n at index n - 1. Codes 4 and 5 share one directory on Linux, and
    // so do 14 and 15; the logs of code 17 sit below the state directory, not the cache.
    const char* expected[] = {
        "/home/ada/Musik",                              // 1
        "/home/ada/.cache",                             // 2
        "/home/ada/.config",                            // 3
        "/home/ada/.local/share",                       // 4
        "/home/ada/.local/share",                       // 5
        "/home/ada/Dokumente",                          // 6
        "/home/ada/Downloads",                          // 7
        "/home/ada/Bilder",                             // 8
        "/home/ada/Öffentlich",                         // 9
        "/home/ada/Videos",                             // 10
        "/usr/share/com.example.app",                   // 11
        "/tmp",                                         // 12
        "/home/ada/.config/com.example.app",            // 13
        "/home/ada/.local/share/com.example.app",       // 14
        "/home/ada/.local/share/com.example.app",       // 15
        "/home/ada/.cache/com.example.app",             // 16
        "/home/ada/.local/state/com.example.app/logs",  // 17
        "/home/ada/Schreibtisch",                       // 18
        "/home/ada/.local/bin",                         // 19
        "/home/ada/.local/share/fonts",                 // 20
        "/home/ada",                                    // 21
        "/run/user/1000",                               // 22
        "/home/ada/Vorlagen",                           // 23
    };
    for (int number = 1; number <= 23; ++number) {
        EXPECT_EQ(answer(resolve_directory(code(number), std::nullopt, env)), expected[number - 1])
            << "code " << number;
    }
}

// A variable moves its base directory and everything built on it: the data directory takes the
// application's data and the fonts along, and the state directory takes the logs.
TEST(LinuxDirectories, XdgVariablesMoveTheBaseDirectories) {
    DirectoryEnvironment env = full_session();
    env.xdg_cache_home = "/var/cache/ada";
    // The trailing slash is deliberate input. Code 3 returns the value as it was set, while code
    // 13 joins onto it without doubling the slash.
    env.xdg_config_home = "/etc/ada/";
    env.xdg_data_home = "/data/ada";
    env.xdg_state_home = "/state/ada";
    const std::pair<int, const char*> cases[] = {
        {2, "/var/cache/ada"},
        {3, "/etc/ada/"},
        {4, "/data/ada"},
        {5, "/data/ada"},
        {13, "/etc/ada/com.example.app"},
        {14, "/data/ada/com.example.app"},
        {16, "/var/cache/ada/com.example.app"},
        {17, "/state/ada/com.example.app/logs"},
        {20, "/data/ada/fonts"},
        // Not an XDG base directory: stays below home.
        {19, "/home/ada/.local/bin"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(answer(resolve_directory(code(number), std::nullopt, env)), expected)
            << "code " << number;
    }
}

// A value counts if it starts with a slash. Others are treated as unset, so the default below home
// applies, and the runtime directory, which has no default, becomes unknown.
TEST(LinuxDirectories, RelativeOrEmptyXdgVariablesAreIgnored) {
    DirectoryEnvironment env = full_session();
    env.xdg_config_home = "relative/config";
    env.xdg_data_home = "";
    // The tilde is shell syntax and is not expanded, so this is a relative path like the others.
    env.xdg_cache_home = "~/.cache-elsewhere";
    env.xdg_runtime_dir = "run/user/1000";
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::app_config, std::nullopt, env)),
              "/home/ada/.config/com.example.app");
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::data, std::nullopt, env)),
              "/home/ada/.local/share");
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::cache, std::nullopt, env)),
              "/home/ada/.cache");
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::runtime, std::nullopt, env)),
              "<unknown path>");
}

// Each block starts from a full session and takes something away, to show which directories depend
// on it and which do not.
TEST(LinuxDirectories, WhatTheSessionDoesNotTellIsUnknown) {
    DirectoryEnvironment env = full_session();
    env.user = {};
    env.xdg_runtime_dir.clear();
    // Only the desktop has a default when user-dirs.dirs names none.
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::desktop, std::nullopt, env)),
              "/home/ada/Desktop");
    for (BaseDirectory unknown :
         {BaseDirectory::audio, BaseDirectory::document, BaseDirectory::download,
          BaseDirectory::picture, BaseDirectory::public_share, BaseDirectory::video,
          BaseDirectory::templates, BaseDirectory::runtime}) {
        // The path to append shows that an unknown base is not skipped: the answer is unknown, not
        // a bare x.
        EXPECT_EQ(answer(resolve_directory(unknown, std::string("x"), env)), "<unknown path>")
            << static_cast<int>(unknown);
    }

    // No home: nothing below it, not even with an absolute path to append.
    env = full_session();
    env.home.clear();
    for (BaseDirectory below_home :
         {BaseDirectory::home, BaseDirectory::cache, BaseDirectory::app_config,
          BaseDirectory::app_log, BaseDirectory::executable, BaseDirectory::font}) {
        // An absolute path normally replaces the base, as /etc does for code 21 in the append
        // test. Here the answer is still unknown, so the base has to be looked up before the path
        // is applied.
        EXPECT_EQ(answer(resolve_directory(below_home, std::string("/etc"), env)), "<unknown path>")
            << static_cast<int>(below_home);
    }
    // ... but a variable that says where a base directory is still counts.
    env.xdg_config_home = "/cfg";
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::app_config, std::nullopt, env)),
              "/cfg/com.example.app");

    // No identifier: none of the application's own directories.
    env = full_session();
    env.identifier.clear();
    // The identifier is needed where a directory ends in it; the plain data directory below does
    // without it.
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::app_data, std::nullopt, env)),
              "<unknown path>");
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::data, std::nullopt, env)),
              "/home/ada/.local/share");

    // Starting over also brings the identifier back, so the two answers below come from the
    // cleared fields alone. Neither the resource nor the temporary directory has a fallback.
    env = full_session();
    env.resource.clear();
    env.temp.clear();
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::resource, std::string("a"), env)),
              "<unknown path>");
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::temp, std::nullopt, env)), "<unknown path>");
}

// Two joining rules apply. Ordinary directories give way to an absolute path and keep .. as
// written, without collapsing it. The resource directory rewrites the parts that would lead out of
// it.
TEST(ResolveDirectory, AppendsThePath) {
    const DirectoryEnvironment env = full_session();
    struct Case {
        int code;
        std::optional<std::string> path;
        const char* expected;
    };
    // In the resource cases each .. becomes _up_ and a leading slash becomes _root_, while a
    // single dot is dropped. A .. does not cancel the name before it: icons/../../../etc becomes
    // icons/_up_/_up_/_up_/etc. An empty path gives the base itself, with no slash added.
    const Case cases[] = {
        {21, "/etc", "/etc"},
        {21, "notes/today.txt", "/home/ada/notes/today.txt"},
        {21, "../eve", "/home/ada/../eve"},
        {21, "", "/home/ada"},
        {14, "db/../x.sqlite", "/home/ada/.local/share/com.example.app/db/../x.sqlite"},
        {12, "/home/ada/file", "/home/ada/file"},
        // The resource directory: nothing leaves it.
        {11, "../x", "/usr/share/com.example.app/_up_/x"},
        {11, "/etc/passwd", "/usr/share/com.example.app/_root_/etc/passwd"},
        {11, "icons/../../../etc", "/usr/share/com.example.app/icons/_up_/_up_/_up_/etc"},
        {11, "./icons/a.png", "/usr/share/com.example.app/icons/a.png"},
        {11, ".", "/usr/share/com.example.app"},
        {11, std::nullopt, "/usr/share/com.example.app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(resolve_directory(code(c.code), c.path, env)), c.expected)
            << "code " << c.code << " path " << c.path.value_or("(none)");
    }
}

// The macOS table is passed in as the last argument and the environment is scripted, so this runs
// on any host. Without that argument the calls in the other tests get the Linux answers.
TEST(MacosDirectories, TheTableAsOnAMac) {
    DirectoryEnvironment env;
    env.identifier = "com.example.app";
    env.home = "/Users/ada";
    env.temp = "/private/var/folders/T";
    env.resource = "/Applications/Example.app/Contents/Resources";
    // Linux-only settings must not leak into the macOS answers.
    env.xdg_config_home = "/xdg/config";
    env.xdg_runtime_dir = "/run/user/501";
    env.user.music = "/elsewhere/Music";

    // In code order again. Codes 19, 22 and 23 (executable, runtime and templates) have no
    // directory here, and 3, 4 and 5 share one. The music entry at the top comes from home,
    // although env.user.music names another place.
    const char* expected[] = {
        "/Users/ada/Music",
        "/Users/ada/Library/Caches",
        "/Users/ada/Library/Application Support",
        "/Users/ada/Library/Application Support",
        "/Users/ada/Library/Application Support",
        "/Users/ada/Documents",
        "/Users/ada/Downloads",
        "/Users/ada/Pictures",
        "/Users/ada/Public",
        "/Users/ada/Movies",
        "/Applications/Example.app/Contents/Resources",
        "/private/var/folders/T",
        "/Users/ada/Library/Application Support/com.example.app",
        "/Users/ada/Library/Application Support/com.example.app",
        "/Users/ada/Library/Application Support/com.example.app",
        "/Users/ada/Library/Caches/com.example.app",
        "/Users/ada/Library/Logs/com.example.app",
        "/Users/ada/Desktop",
        "<unknown path>",
        "/Users/ada/Library/Fonts",
        "/Users/ada",
        "<unknown path>",
        "<unknown path>",
    };
    for (int number = 1; number <= 23; ++number) {
        EXPECT_EQ(answer(resolve_directory(code(number), std::nullopt, env, macos_directories())),
                  expected[number - 1])
            << "code " << number;
    }
    // An absolute path does not rescue a directory that the platform lacks, the same rule as for a
    // missing home on Linux.
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::executable, std::string("/bin"), env,
                                       macos_directories())),
              "<unknown path>");
    // The confinement of the resource directory belongs to resolving, not to the Linux table, so
    // .. becomes _up_ here too.
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::resource, std::string("../x"), env,
                                       macos_directories())),
              "/Applications/Example.app/Contents/Resources/_up_/x");
}

// An executable directly inside a directory called bin has its resources in the neighbouring share
// directory, under the identifier. Anywhere else they lie beside the executable.
TEST(ResourceDirectory, FromWhereTheExecutableSits) {
    // The whole directory name must be bin: /opt/sbin does not match and is its own answer. For
    // /bin the prefix is the root, which must give /share and not //share. An empty executable
    // path gives an empty result, which resolve_directory then reports as unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/murmurlet", "/usr/share/com.example.app"},
        {"/opt/murmurlet/bin/murmurlet", "/opt/murmurlet/share/com.example.app"},
        {"/tmp/.mount_x/usr/bin/murmurlet", "/tmp/.mount_x/usr/share/com.example.app"},
        {"/bin/murmurlet", "/share/com.example.app"},
        {"/home/ada/src/murmurlet/build/dev/murmurlet", "/home/ada/src/murmurlet/build/dev"},
        {"/opt/murmurlet/murmurlet", "/opt/murmurlet"},
        {"/opt/sbin/murmurlet", "/opt/sbin"},
        {"/murmurlet", "/"},
        {"", ""},
    };
    for (const auto& [executable, expected] : cases) {
        EXPECT_EQ(resource_directory_for(executable, "com.example.app"), expected) << executable;
    }
}

// The real process: variables as set, GLib's home and temporary directory,
// and the resource directory of this test program, which sits in the build
// tree.
TEST(ProcessEnvironment, ReadsTheSession) {
    // These changes stay for the rest of the process. The other tests in this suite of directories
    // use scripted environments and do not see them.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", "/vireo-test/config", 1), 0);
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", "/vireo-test/run", 1), 0);
    // Must be unset, whatever the developer's session has, because the log directory at the end is
    // expected at its default place.
    ASSERT_EQ(::unsetenv("XDG_STATE_HOME"), 0);
    // Called after the variables are changed, since the result is a snapshot that later calls to
    // setenv do not alter.
    DirectoryEnvironment env = process_environment("com.example.app");
    EXPECT_EQ(env.identifier, "com.example.app");
    EXPECT_EQ(env.xdg_config_home, "/vireo-test/config");
    EXPECT_EQ(env.xdg_runtime_dir, "/vireo-test/run");
    // An unset variable reads as empty, the value that resolving treats as absent.
    EXPECT_EQ(env.xdg_state_home, "");
    EXPECT_FALSE(env.home.empty());
    EXPECT_FALSE(env.temp.empty());
    EXPECT_FALSE(env.user.desktop.empty());

    // Linux-specific: the link names the running test program. The expectation holds while that
    // program is not in a directory called bin, where the share rule would apply instead.
    auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(env.resource, executable.parent_path().string());
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::app_config, std::nullopt, env)),
              "/vireo-test/config/com.example.app");
    // Built from env.home because the home directory differs between machines, unlike the
    // configuration path set above.
    EXPECT_EQ(answer(resolve_directory(BaseDirectory::app_log, std::nullopt, env)),
              env.home + "/.local/state/com.example.app/logs");
}

}  // namespace
}  // namespace vireo::commands::path
