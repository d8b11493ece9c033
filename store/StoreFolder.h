#pragma once
// Where the store lives: $XDG_DATA_HOME/orvandeks/ unless the user chose another folder, for
// every run in the setting file or for one run on the command line (a folder a sync engine keeps
// in step on several machines, say). The folder is checked as the default one is.

#include <optional>
#include <string>
#include <string_view>

// The setting file: $XDG_CONFIG_HOME/orvandeks/zvelta.conf (~/.config/... when unset). Text lines;
// `store-folder=/path` chooses the store's folder, other lines are ignored.
std::string SettingFilePath();

// The text of the setting file, or nothing when there is none (or it cannot be read: a setting
// the program cannot read is one the user has not made).
std::optional<std::string> ReadSettingFile(const std::string& path);

// The value of the last `store-folder=` line of a setting's text, as written (a trailing "\r"
// of a file saved with DOS line ends taken off), or nothing when no line sets it.
std::optional<std::string> StoreFolderSetting(std::string_view settingText);

enum class StoreFolderSource { Default, Setting, CommandLine };

struct StoreFolderChoice {
    StoreFolderSource source = StoreFolderSource::Default;
    std::string folder; // as chosen (trailing slashes taken off)
    // A chosen folder that is empty or not an absolute path is refused: taken relative to the
    // working folder it would put the store wherever the program happens to be started.
    bool refused = false;
};

// The command line's folder over the setting's over $XDG_DATA_HOME/orvandeks.
StoreFolderChoice ChooseStoreFolder(const std::optional<std::string>& commandLineFolder,
                                    const std::optional<std::string>& settingText);

// The store file in folder.
std::string StorePathIn(const std::string& folder);
