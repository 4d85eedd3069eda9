// Sorting the user file: 10,000 and 100,000 accounts, in memory and through
// the whole file (read, sort, write the new file, sync, rename).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/path.h"
#include "setup/account_sort.h"

namespace {

std::vector<uint8_t> UserFileBytes(size_t count) {
  static const char* first[] = {"Ann", "Bob", "Cy", "Dora", "Eve", "Finn", "Gus", "Hal", "Ida", "Jo"};
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(count * 356, 0x20);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* r = bytes.data() + i * 356;
    r[80] = random() % 20 == 0 ? 0xFF : 0x1A;  // one in twenty marked
    std::string name = std::string(first[random() % 10]) + " Surname" + std::to_string(random() % (count / 2 + 1));
    r[81] = static_cast<uint8_t>(name.size());
    for (size_t k = 0; k < name.size(); ++k) r[82 + k] = static_cast<uint8_t>(name[k]);
  }
  return bytes;
}

void BM_SortInMemory(benchmark::State& state) {
  auto bytes = UserFileBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(setup::SortedAccountBytes(bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortInMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortUserFile(benchmark::State& state) {
  auto bytes = UserFileBytes(static_cast<size_t>(state.range(0)));
  char dir_template[] = "/tmp/tolvane-bench-XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::string path = dir + "/Tolvane.Dat";
  for (auto _ : state) {
    state.PauseTiming();
    {
      host::BinaryFile f = host::BinaryFile::Create(path);
      f.WriteAt(0, bytes);
    }
    state.ResumeTiming();
    setup::SortUserFile(path.c_str());
  }
  std::remove(path.c_str());
  rmdir(dir.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortUserFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
