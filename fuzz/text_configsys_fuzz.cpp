// The CONFIG.SYS editor: a file set up as the load sets it up, then a
// sequence of finds, gets and edits with any line numbers and texts. After
// every step the text keeps its form: its length below the capacity, a NUL
// after it, the lines before the first EOF mark ending in a line end, as many
// EOF marks as after the load and the bytes behind the first one unchanged,
// nothing written past the text's or a get's buffer; refused edits change
// nothing.
#include "configsys/configsys.h"
#include "text_input.h"

#include <algorithm>
#include <vector>

static std::string Tail(const ConfigSysBuffer* cs) {
  const char* mark = static_cast<const char*>(memchr(cs->text, CONFIGSYS_EOF_MARK, cs->length));
  CHECK(mark != nullptr);
  return std::string(mark, cs->text + cs->length - mark);
}

static void CheckForm(const ConfigSysBuffer* cs, const std::string& tail) {
  CHECK(cs->length < cs->capacity);
  CHECK(cs->text[cs->length] == '\0');
  std::string after = Tail(cs);
  CHECK(after == tail);
  size_t lines = cs->length - after.size();
  CHECK(lines == 0 || cs->text[lines - 1] == '\n');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextInput in{data, size};
  // a capacity of the file and a spare room of 4 to 4096 + 3 bytes
  ULONG spare = 4 + ((ULONG(in.byte()) << 4) | in.byte()) % CONFIGSYS_SPARE_ROOM;
  std::string file = in.until(0xFF);
  const size_t guard = 32;
  std::vector<char> buffer(file.size() + spare + guard, '\xEE');
  memcpy(buffer.data(), file.data(), file.size());
  ConfigSysBuffer cs{};
  CHECK(ConfigSysSetText(&cs, buffer.data(), ULONG(file.size() + spare), ULONG(file.size())) == 0);
  const std::string tail = Tail(&cs);
  CheckForm(&cs, tail);

  for (int step = 0; step < 48 && !in.empty(); ++step) {
    const uint8_t op = in.byte();
    const uint8_t pick = in.byte();
    LONG line = pick < 200 ? LONG(pick % 24) - 2 : LONG(uint32_t(pick) * 0x01010101u);  // -2..21, or far off
    std::string text = in.string(op & 0x80 ? 255 : 24);
    if ((op & 0x60) == 0x60) text.assign(1000 + in.byte() * 2, 'L');  // about the work buffer's size
    std::string before(cs.text, cs.length + 1);
    ULONG changedBefore = cs.changed;
    ConfigRequest request{line, 0, text.data(), -7};
    ULONG rc = 0;
    switch (op % 7) {
      case 0:
        CHECK(ConfigSysFind(&cs, &request) == 0);
        CHECK(request.length >= 0 && (request.length == 0 || request.line >= 1));
        break;
      case 1: {
        std::vector<char> out(pick % 40 + guard, 'G');
        request.size = ULONG(out.size() - guard);
        request.text = out.data();
        CHECK(ConfigSysGet(&cs, &request) == 0);
        for (size_t i = request.size; i < out.size(); ++i) CHECK(out[i] == 'G');
        // a buffer written to holds a NUL within its size
        bool written = std::any_of(out.begin(), out.begin() + request.size, [](char c) { return c != 'G'; });
        if (written) CHECK(memchr(out.data(), '\0', request.size) != nullptr);
        break;
      }
      case 2: rc = ConfigSysReplace(&cs, &request); break;
      case 3: rc = ConfigSysInsert(&cs, &request); break;
      case 4: rc = ConfigSysMerge(&cs, &request); break;
      case 5: rc = ConfigSysDelete(&cs, &request); break;
      default: rc = ConfigSysComment(&cs, &request); break;
    }
    CHECK(rc <= 1);
    if (rc == 1 || op % 7 < 2) {
      CHECK(std::string(cs.text, cs.length + 1) == before);
      CHECK(cs.changed == changedBefore);
    } else {
      CHECK(cs.changed == 1);
    }
    CheckForm(&cs, tail);
    for (size_t i = buffer.size() - guard; i < buffer.size(); ++i) CHECK(buffer[i] == '\xEE');
  }
  return 0;
}
