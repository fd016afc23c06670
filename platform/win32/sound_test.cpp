#include "platform/win32/sound.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"

namespace {

using kwin::testing::SoundRecorder;

TEST(PlaySound, RecordsWhatWouldPlayAndRefusesWhatCannot) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.WriteFile("Sound/Deal.WAV", "RIFF"));
  std::string file = tree.WindowsPath("sound/deal.wav");  // case-insensitive, as on Windows
  std::string missing = tree.WindowsPath("sound/none.wav");

  struct Case {
    const char* what;
    const char* sound;
    DWORD flags;
    BOOL result;
    DWORD error;    // when refused
    bool recorded;
  };
  const Case cases[] = {
      {"file, async", file.c_str(), SND_FILENAME | SND_ASYNC, TRUE, 0, true},
      {"file, waiting", file.c_str(), SND_FILENAME, TRUE, 0, true},
      {"missing file", missing.c_str(), SND_FILENAME | SND_ASYNC, FALSE, ERROR_FILE_NOT_FOUND, false},
      {"empty name", "", SND_FILENAME | SND_ASYNC, FALSE, ERROR_FILE_NOT_FOUND, false},
      {"alias", "SystemAsterisk", SND_ALIAS, FALSE, ERROR_NOT_SUPPORTED, false},
      {"no kind", file.c_str(), SND_ASYNC, FALSE, ERROR_NOT_SUPPORTED, false},
      {"purge", file.c_str(), SND_PURGE, TRUE, 0, true},
      {"null stops", nullptr, 0, TRUE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundRecorder recorder;
    SetLastError(0);
    EXPECT_EQ(PlaySoundA(c.sound, nullptr, c.flags), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    auto plays = recorder.Plays();
    ASSERT_EQ(plays.size(), c.recorded ? 1u : 0u);
    if (!c.recorded) continue;
    EXPECT_EQ(plays[0].flags, c.flags);
    bool played = c.sound && !(c.flags & SND_PURGE);
    EXPECT_EQ(plays[0].path, played ? tree.Path("Sound/Deal.WAV") : "");
  }
}

TEST(PlaySound, BeepsAreRecorded) {
  SoundRecorder recorder;
  EXPECT_TRUE(MessageBeep(0x30u));
  EXPECT_EQ(recorder.Beeps(), std::vector<UINT>{0x30u});
}

}  // namespace
