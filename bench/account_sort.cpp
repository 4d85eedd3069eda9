// Sorting the user file: 10,000 and 100,000 accounts, in memory and through
// the whole file (read, sort, write the new file, sync, rename), the latter
// beside its reference measured in the same run: a copy of the same file
// with fsync (read it, write a new file, sync it). The "ratio" counter is
// the sort's time over the copy's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  close(fd);
}

// CopyWithSync: the reference, what `cp` followed by a sync of the copy does.
void CopyWithSync(const std::string& from, const std::string& to, size_t size) {
  std::vector<uint8_t> buffer(size);
  int in = open(from.c_str(), O_RDONLY);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || read(in, buffer.data(), size) != static_cast<ssize_t>(size) ||
      write(out, buffer.data(), size) != static_cast<ssize_t>(size) || fsync(out) != 0)
    std::abort();
  close(in);
  close(out);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_SortInMemory(benchmark::State& state) {
  auto bytes = UserFileBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(setup::SortedAccountBytes(bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortInMemory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// BM_SortUserFile: the time is the sort's; copy_ms and ratio set it beside
// the copy of the same unsorted file, made just before in each iteration.
void BM_SortUserFile(benchmark::State& state) {
  auto bytes = UserFileBytes(static_cast<size_t>(state.range(0)));
  char dir_template[] = "/tmp/tolvane-bench-XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::string path = dir + "/Tolvane.Dat";
  std::string copy = dir + "/Copy.Dat";
  double sort_seconds = 0, copy_seconds = 0;
  for (auto _ : state) {
    WriteFile(path, bytes);
    auto t0 = std::chrono::steady_clock::now();
    CopyWithSync(path, copy, bytes.size());
    auto t1 = std::chrono::steady_clock::now();
    static_cast<void>(setup::SortUserFile(path, dir + "/Tolvane.Lck"));
    auto t2 = std::chrono::steady_clock::now();
    copy_seconds += Seconds(t0, t1);
    sort_seconds += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sort_ms"] = sort_seconds * 1000 / n;
  state.counters["copy_ms"] = copy_seconds * 1000 / n;
  state.counters["ratio"] = sort_seconds / copy_seconds;
  std::remove(path.c_str());
  std::remove(copy.c_str());
  std::remove((dir + "/Tolvane.Lck").c_str());
  rmdir(dir.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortUserFile)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
