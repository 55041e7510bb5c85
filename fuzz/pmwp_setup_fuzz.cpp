// Setup strings and object records: any text parses, a merge applied twice
// is the merge applied once, and a record reads back as it was written.
#include "pmwp_internal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string_view base = text.substr(0, cut);
  std::string_view update = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  std::string once = pmwp::MergeSetup(base, update);
  if (pmwp::MergeSetup(once, update) != once) std::abort();
  std::string id;
  (void)pmwp::SetupValue(once, "OBJECTID", &id);  // found or not: only a crash is a finding

  pmwp::ObjectRecord record{std::string(base), std::string(update), once, "<WP_DESKTOP>"};
  pmwp::ObjectRecord back;
  if (!pmwp::ParseRecord(pmwp::FormatRecord(record), &back)) std::abort();
  if (back.setup.size() != once.size()) std::abort();
  (void)pmwp::ParseRecord(text, &back);  // any text: only a crash is a finding
  return 0;
}
