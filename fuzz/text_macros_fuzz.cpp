// ExpandMacros: any value over any model, MMBASE and target size. The answer
// is the result's length plus one, or 0 with the target empty; nothing is
// written past the target; a value without '$' comes back as it was.
#include "engine/macros/macros.h"
#include "text_input.h"

#include <vector>

template <size_t N>
static void Fill(CHAR (&field)[N], TextInput* in) {
  std::string s = in->string(N + 4);
  size_t n = std::min(s.size(), N - 1);
  memcpy(field, s.data(), n);
  field[n] = '\0';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine();
  TextInput in{data, size};
  InstallControl* control = new InstallControl{};
  Fill(control->sourceDrive, &in);
  Fill(control->targetDrive, &in);
  Fill(control->sourcePath, &in);
  Fill(control->targetPath, &in);
  uint8_t flags = in.byte();
  std::string mmbase = in.string(255) + std::string(flags & 1 ? 300 : 0, 'M');
  if (flags & 2) unsetenv("MMBASE"); else setenv("MMBASE", mmbase.c_str(), 1);
  ULONG targetSize = flags & 4 ? in.byte() : MACRO_VALUE_SIZE;
  std::string source = in.string(255);
  if (in.size) source += std::string(reinterpret_cast<const char*>(in.data), in.size);
  for (char& c : source)
    if (c == '\0') c = '_';

  const size_t guard = 32;
  std::vector<char> target(targetSize + guard, 'G');
  ULONG answer = ExpandMacros(control, target.data(), targetSize, source.c_str());
  for (size_t i = targetSize; i < target.size(); ++i) CHECK(target[i] == 'G');
  if (targetSize) {
    CHECK(answer == 0 ? target[0] == '\0' : answer == strlen(target.data()) + 1);
    CHECK(answer <= targetSize);
    if (source.find('$') == std::string::npos)
      CHECK(answer == 0 ? source.size() >= targetSize : source == target.data());
  } else {
    CHECK(answer == 0);
  }
  delete control;
  return 0;
}
