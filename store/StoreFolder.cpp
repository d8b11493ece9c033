/*
 * Finds the folder that holds the store and the store file inside it. The setting file is read up
 * to a size limit, and its last `store-folder=` line gives the setting's folder. ChooseStoreFolder
 * takes the command line's folder first, then the setting's, then the default below the XDG data
 * folder. A chosen folder loses its trailing slashes and is refused when it does not start with
 * "/", while the default is never refused.
 */
#include "StoreFolder.h"

#include "Folders.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kStoreFolderKey = "store-folder=";
// A setting file is a few lines; more is not read.
constexpr std::streamsize kSettingFileLimit = 64 * 1024;

// Keeps one slash: "///" becomes "/", "/a/b//" becomes "/a/b", and "" stays "".
std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string SettingFilePath() {
    return UserBaseFolder("XDG_CONFIG_HOME", ".config") + "/orvandeks/zvelta.conf";
}

std::optional<std::string> ReadSettingFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // The buffer is sized to the limit and cut to gcount(), the bytes actually read, so a 200-byte
    // file gives 200 bytes and a longer file is cut at 64 KiB.
    std::string text(static_cast<std::size_t>(kSettingFileLimit), '\0');
    file.read(text.data(), kSettingFileLimit);
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::optional<std::string> StoreFolderSetting(std::string_view settingText) {
    std::optional<std::string> folder;
    while (!settingText.empty()) {
        // find gives npos when no newline is left, and min turns that into size(), so a last line
        // without a newline is still read whole.
        const std::size_t end = std::min(settingText.find('\n'), settingText.size());
        std::string_view line = settingText.substr(0, end);
        // end + 1 skips the newline; min keeps remove_prefix in range when the last line has none
        // (end == size()).
        settingText.remove_prefix(std::min(end + 1, settingText.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Each matching line overwrites the last one, so the last line wins; "store-folder=" with
        // nothing after it gives "", which ChooseStoreFolder refuses.
        if (line.starts_with(kStoreFolderKey))
            folder = std::string(line.substr(kStoreFolderKey.size()));
    }
    return folder;
}

StoreFolderChoice ChooseStoreFolder(const std::optional<std::string>& commandLineFolder,
                                    const std::optional<std::string>& settingText) {
    StoreFolderChoice choice;
    std::optional<std::string> chosen;
    if (commandLineFolder) {
        choice.source = StoreFolderSource::CommandLine;
        chosen = commandLineFolder;
    } else if (settingText && (chosen = StoreFolderSetting(*settingText))) {
        choice.source = StoreFolderSource::Setting;
    }
    if (!chosen) {
        choice.folder = UserBaseFolder("XDG_DATA_HOME", ".local/share") + "/orvandeks";
        return choice;
    }
    choice.folder = WithoutTrailingSlashes(*chosen);
    choice.refused = !choice.folder.starts_with('/');
    return choice;
}

std::string StorePathIn(const std::string& folder) {
    // Without this, the root folder "/" would give "//store.sqlite3".
    return (folder == "/" ? std::string() : folder) + "/store.sqlite3";
}
