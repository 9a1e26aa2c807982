// The Load menu's slot previews: the 128 x 96 picture a state carries after
// its header and the file's date; other files give none.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <string>

#include "frontend/state_menu.h"
#include "frontend_fixture.h"

namespace {

using SlotPreviews = FrontendTest;

// Writes small gzip files and hands them to stateReadPreview, which must return 0 with the picture
// and the file's time for a state, and -1 for a file that is missing, too short or has a foreign
// header. A failed ASSERT in this helper ends only the helper; the calling test goes on.
void writeGzip(const std::string& path, const std::string& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    gzclose(f);
}

// The 14 characters of the mark are followed by zeros up to 32 bytes, where the picture begins.
std::string header()
{
    std::string h(32, '\0');
    h.replace(0, 14, "STv3 KIVO v1.5");
    return h;
}

TEST_F(SlotPreviews, AStateShowsItsPictureAndDate)
{
    std::string picture(SCREEN_PIC_SIZE, '\0');
    // The pattern repeats only every 256 bytes, so a picture read a few bytes off would not match.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = char(i * 7);
    writeGzip(path("slot.000"), header() + picture + std::string(4096, 'r'));
    SlotPreview p;
    ASSERT_EQ(stateReadPreview(path("slot.000"), p), 0);
    EXPECT_EQ(std::string(p.rgb.begin(), p.rgb.end()), picture);
    struct stat st;
    ASSERT_EQ(stat(path("slot.000").c_str(), &st), 0);
    EXPECT_EQ(p.saved, st.st_mtime);
    EXPECT_EQ(slotDate(p.saved).size(), 16u);   // "YYYY-MM-DD HH:MM"
}

TEST_F(SlotPreviews, OtherFilesHaveNone)
{
    SlotPreview p;
    EXPECT_EQ(stateReadPreview(path("missing"), p), -1);
    writeGzip(path("short"), header() + std::string(100, 'x'));
    EXPECT_EQ(stateReadPreview(path("short"), p), -1);
    // Long enough to hold a picture, so only the header can be the reason to refuse it.
    writeGzip(path("foreign"), std::string(32, 'F') + std::string(SCREEN_PIC_SIZE, 'x'));
    EXPECT_EQ(stateReadPreview(path("foreign"), p), -1);
    writeFile(path("plain"), header() + std::string(SCREEN_PIC_SIZE, 'x'));   // not compressed: gzip reads it as is
    EXPECT_EQ(stateReadPreview(path("plain"), p), 0);
}

}  // namespace
