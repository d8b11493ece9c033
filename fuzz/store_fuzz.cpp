// Random sequences of the store's operations, through two store objects on one file (as two
// running copies), checked against an in-memory model of what the store must hold.

#include "FuzzCheck.h"
#include "reliability/StoreModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A folder for the whole run; in memory where there is a tmpfs, as writes wait for the disk.
const std::string& StorePath() {
    static const std::string path = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm")
                                  ? "/dev/shm/zvelta-fuzz-XXXXXX"
                                  : "/tmp/zvelta-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static std::string folder = pattern;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/orvandeks/store.sqlite3";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = StorePath();
    std::filesystem::remove(path);
    store_model::StoreModel model(path, 2);
    store_model::ByteSource source(data, size);
    for (int step = 0; step < 200 && !source.Empty(); ++step) {
        const std::string failure = model.Step(source);
        if (!failure.empty()) {
            std::fprintf(stderr, "step %d: %s\n", step, failure.c_str());
            std::abort();
        }
    }
    return 0;
}
