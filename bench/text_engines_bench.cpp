// The text engines on big texts: a profile of up to 1 MiB and a CONFIG.SYS
// of up to 64 KiB. Every lookup and edit walks the text once from its start,
// so the time per byte stays flat as the text grows.
#include "configsys/configsys.h"
#include "profile/profile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sections of 40 keys each until the text holds about bytes bytes.
std::string MakeProfile(size_t bytes, int* lastSection) {
  std::string text;
  // Counts the sections written, so after the loop the last one is s - 1; a size of 0 writes none
  // and gives -1.
  int s = 0;
  // The size is tested between sections only, so the text may overshoot by part of a section, but
  // the last section always has its Key39.
  while (text.size() < bytes) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 40; ++k) text += "Key" + std::to_string(k) + " = value of key " + std::to_string(k) + "\r\n";
    ++s;
  }
  *lastSection = s - 1;
  return text;
}

// Owns the block and keeps the pointer ProfileInitText answered for it, so the block must outlive
// each use of text. The name of the last section is kept for lookups that have to go through
// nearly the whole text.
struct Profile {
  std::vector<char> block;
  PSZ text;
  std::string last;
  explicit Profile(size_t bytes) {
    int lastSection;
    std::string file = MakeProfile(bytes, &lastSection);
    last = "Section" + std::to_string(lastSection);
    block.resize(PROFILE_TEXT_HEADER + ProfileRoomFor(ULONG(file.size())));
    text = ProfileInitText(block.data(), ULONG(block.size()), file.data(), ULONG(file.size()));
  }
};

// Each pass sets up the same block again from the unchanged file, so allocation is not measured.
void BM_ProfileLoad(benchmark::State& state) {
  int lastSection;
  std::string file = MakeProfile(size_t(state.range(0)), &lastSection);
  std::vector<char> block(PROFILE_TEXT_HEADER + ProfileRoomFor(ULONG(file.size())));
  for (auto _ : state)
    benchmark::DoNotOptimize(ProfileInitText(block.data(), ULONG(block.size()), file.data(), ULONG(file.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Keys run from Key0 to Key39, so this asks for the last key of the last section, the longest way
// from the start.
void BM_ProfileGetLastKey(benchmark::State& state) {
  Profile p(size_t(state.range(0)));
  CHAR value[PROFILE_VALUE_SIZE];
  PCSZ line;
  for (auto _ : state) benchmark::DoNotOptimize(ProfileGetString(p.text, p.last.c_str(), "Key39", &line, value));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(strlen(p.text)));
}

void BM_ProfileSetLastKey(benchmark::State& state) {
  Profile p(size_t(state.range(0)));
  const char* values[] = {"short", "a rather longer value than before"};
  int i = 0;
  // The values alternate between 5 and 33 characters, so every pass changes the length of the
  // line, yet the text does not grow over many passes.
  for (auto _ : state) benchmark::DoNotOptimize(ProfileSetString(p.text, p.last.c_str(), "Key39", values[i++ & 1]));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(strlen(p.text)));
}

// Adding and deleting in the first section leaves nearly the whole text behind the edit. The pair
// restores the key set on each pass, and the byte count takes the text once for both calls.
void BM_ProfileAddAndDeleteKey(benchmark::State& state) {
  Profile p(size_t(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProfileSetString(p.text, "Section0", "NewKey", "new"));
    benchmark::DoNotOptimize(ProfileDelete(p.text, "Section0", "NewKey"));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(strlen(p.text)));
}

void BM_ProfileListKeys(benchmark::State& state) {
  Profile p(size_t(state.range(0)));
  // The 40 names have 190 characters, 230 with one separator each, so they fit.
  CHAR list[1024];
  for (auto _ : state) {
    // Each pass starts from an empty list instead of the one the last pass left.
    list[0] = '\0';
    benchmark::DoNotOptimize(ProfileListKeys(p.text, p.last.c_str(), list, sizeof list));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(strlen(p.text)));
}

std::string MakeConfigSys(size_t bytes) {
  std::string text = "REM the system\r\nLIBPATH=.;C:\\OS2\\DLL;C:\\MMOS2\\DLL;\r\n";
  // Every fifth line, from i = 0 on, is a REM line and the others are SET lines, each with its own
  // number. SET LAST follows once the size is reached, so it is always the last line.
  for (int i = 0; text.size() < bytes; ++i)
    text += (i % 5 == 0 ? "REM DEVICE=C:\\OS2\\BOOT\\X" : "SET VARIABLE") + std::to_string(i) + "=C:\\SOME\\PATH\r\n";
  return text + "SET LAST=1\r\n";
}

// The buffer holds the text and CONFIGSYS_SPARE_ROOM bytes more, in which edits can lengthen it.
// The set-up gets both sizes, the whole buffer's and the text's, and cs then serves every call.
struct ConfigSysText {
  std::vector<char> buffer;
  ConfigSysBuffer cs{};
  explicit ConfigSysText(size_t bytes) {
    std::string file = MakeConfigSys(bytes);
    buffer.assign(file.begin(), file.end());
    buffer.resize(file.size() + CONFIGSYS_SPARE_ROOM);
    // The spare room is more than the set-up needs.
    (void)ConfigSysSetText(&cs, buffer.data(), ULONG(buffer.size()), ULONG(file.size()));
  }
  // The line number comes back in the request, not as the call's answer.
  LONG LastLine() {
    ConfigRequest r{0, 0, const_cast<PSZ>("SET LAST"), 0};
    ConfigSysFind(&cs, &r);
    return r.line;
  }
};

void BM_ConfigSysFindLast(benchmark::State& state) {
  ConfigSysText t(size_t(state.range(0)));
  ConfigRequest r{0, 0, const_cast<PSZ>("set last"), 0};
  for (auto _ : state) benchmark::DoNotOptimize(ConfigSysFind(&t.cs, &r));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.cs.length));
}

void BM_ConfigSysReplaceLast(benchmark::State& state) {
  ConfigSysText t(size_t(state.range(0)));
  // Looked up once, outside the timed loop; replacing one line by one line leaves its number
  // valid.
  LONG last = t.LastLine();
  const char* texts[] = {"SET LAST=1", "SET LAST=a longer value"};
  int i = 0;
  for (auto _ : state) {
    // The texts alternate between 10 and 23 characters, so each pass shifts the length by 13
    // without lasting growth. The request is built anew, so nothing carries over from the last
    // call.
    ConfigRequest r{last, 0, const_cast<PSZ>(texts[i++ & 1]), 0};
    benchmark::DoNotOptimize(ConfigSysReplace(&t.cs, &r));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.cs.length));
}

// The order matters: the insert appends a PATH line, which is then line last + 1, the merge works
// on that line, and the delete takes it out again. So the next pass finds the same number of
// lines, and the spare room is not used up.
void BM_ConfigSysMergeAndDelete(benchmark::State& state) {
  ConfigSysText t(size_t(state.range(0)));
  LONG last = t.LastLine();
  for (auto _ : state) {
    ConfigRequest insert{CONFIGSYS_APPEND, 0, const_cast<PSZ>("SET PATH=C:\\OS2"), 0};
    benchmark::DoNotOptimize(ConfigSysInsert(&t.cs, &insert));
    ConfigRequest merge{last + 1, 0, const_cast<PSZ>("C:\\KELVANOR"), 0};
    benchmark::DoNotOptimize(ConfigSysMerge(&t.cs, &merge));
    ConfigRequest remove{last + 1, 0, nullptr, 0};
    benchmark::DoNotOptimize(ConfigSysDelete(&t.cs, &remove));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.cs.length));
}

}  // namespace

// Each size is four times the one before, so a steady rate in bytes per second across the three
// shows that the cost grows in line with the text.
BENCHMARK(BM_ProfileLoad)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_ProfileGetLastKey)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_ProfileSetLastKey)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_ProfileAddAndDeleteKey)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_ProfileListKeys)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
// The same fourfold steps, from 4 KiB to 64 KiB.
BENCHMARK(BM_ConfigSysFindLast)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10);
BENCHMARK(BM_ConfigSysReplaceLast)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10);
BENCHMARK(BM_ConfigSysMergeAndDelete)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10);

BENCHMARK_MAIN();
