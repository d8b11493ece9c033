// The key list store on stores of 1, 100 and 10,000 full lists, with durability as shipped
// (synchronous=FULL) on a real disk folder, and the cipher's throughput.
//
// The stores are filled on tmpfs, where a sync costs nothing, and then copied to the disk
// folder that is measured: $ZVELTA_BENCH_DIR, or a fresh folder under /var/tmp (not tmpfs on
// most systems, unlike /tmp). The folder is removed at the end.

#include "Cp1251.h"
#include "KeyListStore.h"
#include "ListCipher.h"
#include "ValueCipher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {1, 100, 10000};

fs::path g_diskFolder;
std::map<int, std::unique_ptr<KeyListStore>> g_stores;

std::string ListName(int index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", index);
    return *cp1251::FromUtf8("Список " + std::string(digits));
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A key as users keep them: a short code, different for each slot and list.
std::string PlainKey(int list, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "K%05d-%02d-7QX", list, number);
    return text;
}

struct CipherList {
    std::string password;
    TKeySlots keys;
};

CipherList EncipheredList(int list, int variant) {
    const std::string password = "пароль-" + std::to_string(list);
    TKeySlots plainKeys;
    for (int n = 1; n <= KeyCount; ++n)
        plainKeys[n] = PlainKey(list + variant, n);
    CipheredList ciphered = CipheredListOf(password, plainKeys);
    return {std::move(ciphered.Password), std::move(ciphered.Keys)};
}

fs::path MakeTempFolder(const fs::path& parent, const char* stem) {
    std::string pattern = (parent / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        std::exit(1);
    }
    return pattern;
}

// The store with `lists` full lists, opened from the disk folder.
KeyListStore& StoreOf(int lists) {
    auto& store = g_stores[lists];
    if (store)
        return *store;

    const fs::path file = g_diskFolder / ("store-" + std::to_string(lists) + ".sqlite3");
    const fs::path scratchParent = fs::exists("/dev/shm") ? fs::path("/dev/shm") : g_diskFolder;
    const fs::path scratch = MakeTempFolder(scratchParent, "zvelta-fill");
    {
        KeyListStore filling((scratch / "store.sqlite3").string());
        for (int i = 0; i < lists; ++i) {
            const CipherList list = EncipheredList(i, 0);
            filling.WriteAllValues(ListName(i), list.password, list.keys);
        }
    }
    fs::copy_file(scratch / "store.sqlite3", file, fs::copy_options::overwrite_existing);
    fs::remove_all(scratch);
    ::sync();
    store = std::make_unique<KeyListStore>(file.string());
    return *store;
}

// The list that operations use: one in the middle of the store.
std::string TargetList(int lists) {
    return ListName(lists / 2);
}

void BM_ReadList(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    const std::string name = TargetList(lists);
    for (auto _ : state) {
        StoredList list = store.ReadList(name);
        benchmark::DoNotOptimize(list);
    }
}

void BM_ReadAccessValues(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    const std::string name = TargetList(lists);
    for (auto _ : state) {
        AccessValues values = store.ReadAccessValues(name);
        benchmark::DoNotOptimize(values);
    }
}

void BM_ListNames(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    for (auto _ : state) {
        auto names = store.ListNames();
        if (names.size() != static_cast<std::size_t>(lists))
            state.SkipWithError("ListNames did not return every list");
        benchmark::DoNotOptimize(names);
    }
}

void BM_WriteKey(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    const std::string name = TargetList(lists);
    // Two different texts in turn, so that every write really changes the value.
    const std::string texts[2] = {EncipheredList(lists / 2, 1).keys[7],
                                  EncipheredList(lists / 2, 2).keys[7]};
    int turn = 0;
    for (auto _ : state)
        store.WriteKey(name, 7, texts[turn++ & 1]);
}

void BM_WriteAllValues(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    const std::string name = TargetList(lists);
    const CipherList variants[2] = {EncipheredList(lists / 2, 1), EncipheredList(lists / 2, 2)};
    int turn = 0;
    for (auto _ : state) {
        const CipherList& list = variants[turn++ & 1];
        store.WriteAllValues(name, list.password, list.keys);
    }
}

// The two writes in turn on the same list, each timed alone: on a shared, noisy disk the ratio
// of their medians is steadier than the ratio of two separate runs.
void BM_WriteAllValuesPerWriteKey(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int lists = static_cast<int>(state.range(0));
    KeyListStore& store = StoreOf(lists);
    const std::string name = TargetList(lists);
    const CipherList variants[2] = {EncipheredList(lists / 2, 1), EncipheredList(lists / 2, 2)};
    std::vector<double> keyTimes, allTimes;
    int turn = 0;
    for (auto _ : state) {
        const CipherList& list = variants[turn++ & 1];
        const auto start = Clock::now();
        store.WriteKey(name, 7, list.keys[7]);
        const auto between = Clock::now();
        store.WriteAllValues(name, list.password, list.keys);
        const auto end = Clock::now();
        keyTimes.push_back(std::chrono::duration<double, std::milli>(between - start).count());
        allTimes.push_back(std::chrono::duration<double, std::milli>(end - between).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double key = Median(keyTimes), all = Median(allTimes);
    state.counters["WriteKey_ms"] = key;
    state.counters["WriteAllValues_ms"] = all;
    state.counters["ratio"] = key > 0 ? all / key : 0;
}

// Opening the store, as every start does: the file's marks and its soundness are checked.
void BM_OpenStore(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    const std::string path = StoreOf(lists).Path();
    for (auto _ : state) {
        KeyListStore opened(path);
        benchmark::DoNotOptimize(&opened);
    }
}

void SizeArgs(benchmark::internal::Benchmark* bench) {
    bench->ArgName("lists")->Unit(benchmark::kMicrosecond);
    for (int size : kSizes)
        bench->Arg(size);
}

BENCHMARK(BM_ReadList)->Apply(SizeArgs);
BENCHMARK(BM_ReadAccessValues)->Apply(SizeArgs);
BENCHMARK(BM_ListNames)->Apply(SizeArgs);
BENCHMARK(BM_WriteKey)->Apply(SizeArgs);
BENCHMARK(BM_WriteAllValues)->Apply(SizeArgs);
BENCHMARK(BM_WriteAllValuesPerWriteKey)->Apply(SizeArgs)->UseManualTime()->Iterations(60);
BENCHMARK(BM_OpenStore)->Apply(SizeArgs);

// The cipher on a text of the longest length an entry field takes, and on a long one.
std::string CipherInput(std::size_t length) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(32 + (i * 7) % 200);
    return text;
}

void BM_Encrypt(benchmark::State& state) {
    const TCipherParams params = DerivedCipherParams("пароль");
    const std::string plain = CipherInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string cipherText = EncryptWith(params, plain);
        benchmark::DoNotOptimize(cipherText);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Decrypt(benchmark::State& state) {
    const TCipherParams params = DerivedCipherParams("пароль");
    const std::string cipherText =
        EncryptWith(params, CipherInput(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        std::string plain = DecryptWith(params, cipherText);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Encrypt)->ArgName("bytes")->Arg(255)->Arg(65536);
BENCHMARK(BM_Decrypt)->ArgName("bytes")->Arg(255)->Arg(65536);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* chosen = std::getenv("ZVELTA_BENCH_DIR");
    g_diskFolder = MakeTempFolder(chosen && *chosen ? chosen : "/var/tmp", "zvelta-bench");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_stores.clear();
    std::error_code ignored;
    fs::remove_all(g_diskFolder, ignored);
    return 0;
}
