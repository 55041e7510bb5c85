// A profile text laid out over a plain buffer, as ProfileOpen lays out a file.
#ifndef KEL_PROFILE_FIXTURE_H
#define KEL_PROFILE_FIXTURE_H

#include "profile/profile.h"

#include <string>
#include <vector>

struct ProfileText {
  std::vector<char> block;
  PSZ text = nullptr;

  static constexpr size_t kGuard = 16;  // bytes behind the block, to catch overruns

  // room: the bytes the text may occupy, its NUL included.
  explicit ProfileText(const std::string& file, ULONG room = PROFILE_SMALL_ROOM)
      : block(room + PROFILE_TEXT_HEADER + kGuard, '\xEE') {
    text = ProfileInitText(block.data(), room + PROFILE_TEXT_HEADER, file.data(),
                           ULONG(file.size()));
  }
  std::string str() const { return text; }
  bool guardIntact() const {
    for (size_t i = block.size() - kGuard; i < block.size(); ++i)
      if (block[i] != '\xEE') return false;
    return true;
  }
};

#endif
