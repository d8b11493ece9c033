// Where the store lives: the setting file's line, the command line over it, and refusals.

#include "StoreFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Each case pairs a setting file's text with the folder it should give. Only a line that starts
// exactly with "store-folder=" counts, so a commented or indented line gives nothing. A later such
// line replaces an earlier one. Everything after the first "=" is kept, spaces and further "="
// included, and a trailing "\r" is dropped. An empty or relative value is still returned here;
// refusing it is left to ChooseStoreFolder.
TEST(StoreFolderSetting, TheLastStoreFolderLineCountsAndOtherLinesAreIgnored) {
    struct Case {
        const char* text;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"# store-folder=/commented\n", std::nullopt},
        {"store-folder=/home/u/Sync\n", "/home/u/Sync"},
        {"store-folder=/home/u/Sync", "/home/u/Sync"},
        {"store-folder=/a\r\nother=1\r\n", "/a"},
        {"colour=red\nstore-folder=/a\nstore-folder=/b\nsize=3\n", "/b"},
        {"store-folder=/with space/and=equals\n", "/with space/and=equals"},
        {" store-folder=/indented\n", std::nullopt},
        {"store-folder=\n", ""},
        {"store-folder=relative/path\n", "relative/path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreFolderSetting(c.text), c.folder) << c.text;
}

// XDG_DATA_HOME is set so that the default case lands on a known folder. The command line wins
// over the setting, and the setting wins over the default. A trailing slash is trimmed, so
// "/sync/z/" gives "/sync/z", but "/" stays "/". Empty, relative, "./" and "~" paths are refused,
// yet still report their source and folder.
TEST(StoreFolderChoice, CommandLineOverSettingOverDefaultAndRelativeOrEmptyRefused) {
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    struct Case {
        std::optional<std::string> commandLine;
        std::optional<std::string> setting;
        StoreFolderSource source;
        std::string folder;
        bool refused;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, StoreFolderSource::Default, "/data/home/orvandeks", false},
        {std::nullopt, "colour=red\n", StoreFolderSource::Default, "/data/home/orvandeks", false},
        {std::nullopt, "store-folder=/sync/z/\n", StoreFolderSource::Setting, "/sync/z", false},
        {"/run/one", "store-folder=/sync/z\n", StoreFolderSource::CommandLine, "/run/one", false},
        {"/", std::nullopt, StoreFolderSource::CommandLine, "/", false},
        {std::nullopt, "store-folder=\n", StoreFolderSource::Setting, "", true},
        {std::nullopt, "store-folder=Sync/z\n", StoreFolderSource::Setting, "Sync/z", true},
        {"", std::nullopt, StoreFolderSource::CommandLine, "", true},
        {"./here", "store-folder=/sync/z\n", StoreFolderSource::CommandLine, "./here", true},
        {"~/Sync", std::nullopt, StoreFolderSource::CommandLine, "~/Sync", true},
    };
    for (const Case& c : cases) {
        const StoreFolderChoice choice = ChooseStoreFolder(c.commandLine, c.setting);
        // An absent input shows as "-", so each failure message names both inputs of its case.
        const std::string label = c.commandLine.value_or("-") + " | " + c.setting.value_or("-");
        EXPECT_EQ(choice.source, c.source) << label;
        EXPECT_EQ(choice.folder, c.folder) << label;
        EXPECT_EQ(choice.refused, c.refused) << label;
    }
}

// The root folder gets no doubled slash before the file name.
TEST(StoreFolderChoice, TheStoreFileIsNamedInTheFolder) {
    EXPECT_EQ(StorePathIn("/sync/z"), "/sync/z/store.sqlite3");
    EXPECT_EQ(StorePathIn("/"), "/store.sqlite3");
}

} // namespace
