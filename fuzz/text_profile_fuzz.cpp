// The profile engine: a file loaded through ProfileOpen (or laid out in a
// tight buffer), then lookups, edits and key lists, and finally write-back.
// After every step the text keeps its form: NUL-terminated within its
// capacity, the bytes behind its first mark as they were loaded, nothing
// written past any buffer; and the written file is the text with the
// file's bytes from a NUL on behind it.
#include "profile/profile.h"
#include "text_input.h"

#include <fstream>
#include <iterator>
#include <vector>

static std::string TailAfterMark(PCSZ text) {
  const char* mark = strchr(text, PROFILE_EOF_MARK);
  CHECK(mark != nullptr);
  return mark + 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextInput in{data, size};
  const uint8_t mode = in.byte();
  std::string file = in.until(0xFF);

  ProfileBuffer profile{nullptr, 0, PROFILE_NO_HANDLE};
  std::vector<char> block;
  const size_t guard = 32;
  if (mode & 1) {
    // a tight room, so that edits meet the capacity
    ULONG room = ULONG(file.size()) + 4 + in.byte();
    block.assign(PROFILE_TEXT_HEADER + room + guard, '\xEE');
    profile.text = ProfileInitText(block.data(), PROFILE_TEXT_HEADER + room, file.data(),
                                   ULONG(file.size()));
    CHECK(profile.text != nullptr);
  } else {
    const std::string host = FuzzMachine() + "/FUZZ.INI";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << file;
    if (ProfileOpen("C:\\FUZZ.INI", OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, &profile) != 0) {
      (void)ProfileClose(profile.handle, profile.text);  // releases what the failed open took
      return 0;
    }
  }
  PSZ text = profile.text;
  const ULONG capacity = ProfileTextCapacity(text);
  const std::string tail = TailAfterMark(text);

  for (int step = 0; step < 32 && !in.empty(); ++step) {
    const uint8_t op = in.byte();
    std::string section = in.string(12), key = in.string(12);
    if (op & 0x80) section.assign(1, 'S');  // a name that the seeds use, so sections are met
    if (op & 0x40) key.assign(1, 'k');
    switch (op % 5) {
      case 0: {
        CHAR value[PROFILE_VALUE_SIZE + 8];
        memset(value, 'G', sizeof value);
        PCSZ line = nullptr;
        ULONG rc = ProfileGetString(text, section.c_str(), key.c_str(), &line, value);
        CHECK(rc <= 2);
        CHECK((rc == 0) == (line != nullptr));
        if (rc == 0) CHECK(strlen(value) < PROFILE_VALUE_SIZE && line >= text);
        for (size_t i = PROFILE_VALUE_SIZE; i < sizeof value; ++i) CHECK(value[i] == 'G');
        break;
      }
      case 1: {
        std::string value = in.string(300);
        ULONG rc = ProfileSetString(text, section.c_str(), key.c_str(), value.c_str());
        CHECK(rc == 0 || rc == 2 || rc == ERROR_BUFFER_OVERFLOW);
        if (rc == 0 && !key.empty()) {
          CHAR found[PROFILE_VALUE_SIZE];
          PCSZ line;
          // what was set reads back, where its whole line is read
          if (ProfileGetString(text, section.c_str(), key.c_str(), &line, found) == 0 &&
              strcspn(line, "\r\n\x1A") <= PROFILE_LINE_MAX && value.find_first_not_of(" \t") == 0)
            CHECK(value == found);
        }
        break;
      }
      case 2:
        CHECK(ProfileDelete(text, section.c_str(), (op & 0x20) ? nullptr : key.c_str()) <= 2);
        break;
      case 3: {
        ULONG listCapacity = in.byte() % 40;
        std::vector<char> list(listCapacity + guard, 'G');
        if (listCapacity) list[0] = '\0';
        ULONG rc = ProfileListKeys(text, section.c_str(), list.data(), listCapacity);
        CHECK(rc == 0 || rc == 1 || rc == 4);
        for (size_t i = listCapacity; i < list.size(); ++i) CHECK(list[i] == 'G');
        break;
      }
      default: break;
    }
    CHECK(strlen(text) + 1 <= capacity);
    CHECK(TailAfterMark(text) == tail);
    for (size_t i = 0; i < block.size() && i < guard; ++i) CHECK(block[block.size() - 1 - i] == '\xEE');
  }

  if (profile.handle != PROFILE_NO_HANDLE) {
    // the text, and behind it whatever followed a NUL in the file
    const size_t nul = file.find('\0');
    std::string expected = std::string(text) + (nul == std::string::npos ? "" : file.substr(nul));
    CHECK(ProfileWriteBack(profile.handle, text) == 0);
    std::ifstream back(FuzzMachine() + "/FUZZ.INI", std::ios::binary);
    CHECK(std::string(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()) == expected);
    CHECK(ProfileClose(profile.handle, text) == ERROR_INVALID_HANDLE);
  }
  return 0;
}
