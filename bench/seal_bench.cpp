// What the seal costs: one derivation with the parameters new lists are sealed with (CPU time of
// the one thread that runs it, wall time, memory), which is what an attacker pays per guessed
// password on one core; and the password check as the program runs it (read the list, derive,
// compare the key check, open the record and decipher the forty keys) on a sealed list in a
// store on disk. Prints
//   derive_cpu_ms derive_wall_ms memory_mib check_ms
// as medians over the runs (first argument, default 7); a second argument gives the opslimit to
// measure instead of the standard one, to choose the parameters by.
//
//   zvelta_seal_bench --sizes <folder>
// prints what a list of forty 16-byte keys takes: "record_bytes file_bytes_per_list" for a store
// of 1,000 such lists, sealed as the program seals them, made in the folder given.
#include "KeyListStore.h"
#include "KeyDerivation.h"
#include "Password.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// A store of 1,000 lists of forty 16-byte keys: the size of one record, and of the file per list.
int Sizes(const std::filesystem::path& folder) {
    constexpr int lists = 1000;
    const std::filesystem::path file = folder / "sizes" / "store.sqlite3";
    std::filesystem::remove_all(folder / "sizes");
    TKeySlots keys;
    for (int n = 1; n <= KeyCount; ++n)
        keys[n] = "KEY-" + std::to_string(100000000000 + n * 7919); // 16 bytes
    std::vector<std::string> names;
    for (int i = 0; i < lists; ++i)
        names.push_back("list " + std::to_string(i));
    std::size_t record = 0;
    {
        KeyListStore store(file.string());
        WriteListsInForm(store, names, "password", keys);
        record = store.ReadList(names[0]).Record.size();
    }
    std::printf("%zu %.0f\n", record,
                static_cast<double>(std::filesystem::file_size(file)) / lists);
    std::filesystem::remove_all(folder / "sizes");
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sizes")
        return Sizes(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    SealParams params = StandardSealParams;
    if (argc > 2)
        params.OpsLimit = std::strtoull(argv[2], nullptr, 10);
    SetNewSealParams(params);

    std::vector<double> cpu, wall, check;
    for (int i = 0; i < runs; ++i) {
        KeyDerivation derivation{params, {}};
        RandomBytes(derivation.Salt.data(), derivation.Salt.size());
        const double c0 = ThreadCpuMs(), w0 = WallMs();
        if (!DeriveKey("Пароль1 guessed", derivation)) {
            std::fprintf(stderr, "seal_bench: the derivation did not run\n");
            return 1;
        }
        cpu.push_back(ThreadCpuMs() - c0);
        wall.push_back(WallMs() - w0);
    }

    const char* dir = std::getenv("ZVELTA_BENCH_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(dir ? dir : "/var/tmp") / ("seal-bench-" + std::to_string(getpid()));
    {
        KeyListStore store((folder / "store.sqlite3").string());
        TKeySlots keys;
        for (int n = 1; n <= KeyCount; ++n)
            keys[n] = "KEY-" + std::to_string(n * 111);
        WriteListInForm(store, "bench", "password", keys);
        for (int i = 0; i < runs; ++i) {
            const double w0 = WallMs();
            if (!OpenStoredList(store, "bench", "password", {}, {}).List) {
                std::fprintf(stderr, "seal_bench: the list did not open\n");
                return 1;
            }
            check.push_back(WallMs() - w0);
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("%.1f %.1f %.0f %.1f\n", Median(cpu), Median(wall),
                static_cast<double>(params.MemLimit) / (1 << 20), Median(check));
    return 0;
}
