#include <gtest/gtest.h>

#include "sound/MusicInterface.h"

// The plain interface, used while sound is off, answers false and does nothing.
TEST(MusicInterfaceTest, ThePlainInterfaceAnswersFalse)
{
    Vrim::MusicInterface music;
    EXPECT_FALSE(music.LoadSong(0, KELVARRA_FIXTURES "/sound/tone_mono.ogg"));
    music.PlaySong(0, 0, false);
    music.FadeInSong(0, 0, 0.01, false);
    music.Update();
    EXPECT_FALSE(music.IsSongPlaying(0));
}
